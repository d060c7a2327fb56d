// UTF-16 text helpers for fixed buffers and growable strings.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/win_types.h"

// Number of characters before the terminating NUL.
std::size_t TextLength(win::LPCWSTR text);

// Copies all of `text` with its NUL into `buffer` of `capacity` characters. Returns false and
// leaves the buffer untouched when it does not fit: a cut path would name another file.
bool CopyWhole(win::WCHAR* buffer, std::size_t capacity, std::u16string_view text);

// Appends all of `text` to the NUL-terminated contents of `buffer`, or returns false and leaves it
// untouched when the result would not fit.
bool AppendWhole(win::WCHAR* buffer, std::size_t capacity, std::u16string_view text);

std::u16string ReplaceAll(std::u16string text, char16_t from, char16_t to);

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
