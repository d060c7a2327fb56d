// Text helpers for tests: UTF-8 and std::u16string bridges, and printing CString in test output.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "framework/afx_string.h"

std::u16string Utf8ToUtf16(const std::string& text);
// A path as Windows compares it: ASCII letters in upper case (what the simulated Windows folds).
std::u16string FoldCase(std::u16string path);
std::string Utf16ToUtf8(std::u16string_view text);

inline std::u16string ToU16(const CString& text) {
  return std::u16string(text.GetString(), text.GetLength());
}

void PrintTo(const CString& text, std::ostream* out);
