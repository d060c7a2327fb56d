// The wide string class: a growable UTF-16 string, the same on every build.
//
// Our own rather than std::u16string: the standard string drags the C++ exception machinery into
// the programs, which multiplies their size. Memory comes from the C runtime; a program that
// cannot get a few hundred bytes ends at once (abort), as it could not go on anyway.
#pragma once

#include "common/win_types.h"

class CString {
 public:
  CString();
  CString(const win::WCHAR* text);  // NOLINT: converts like MFC's CString
  CString(const win::WCHAR* text, int length);
  // Widens UTF-8 text; bytes that are not UTF-8 become U+FFFD.
  explicit CString(const char* utf8);
  CString(const CString& other);
  CString(CString&& other) noexcept;
  CString& operator=(const CString& other);
  CString& operator=(CString&& other) noexcept;
  ~CString();

  int GetLength() const { return length_; }
  bool IsEmpty() const { return length_ == 0; }
  win::WCHAR GetAt(int index) const { return data_[index]; }
  win::WCHAR operator[](int index) const { return data_[index]; }
  const win::WCHAR* GetString() const { return data_; }
  operator const win::WCHAR*() const { return data_; }  // NOLINT: as MFC's

  CString& operator+=(const CString& text);
  CString& operator+=(const win::WCHAR* text);
  CString& operator+=(win::WCHAR character);

  // Replaces every `from` by `to`; returns how many were replaced.
  int Replace(win::WCHAR from, win::WCHAR to);

  friend bool operator==(const CString& a, const CString& b);
  friend bool operator==(const CString& a, const win::WCHAR* b);

 private:
  void Append(const win::WCHAR* text, int length);
  void Reserve(int length);

  win::WCHAR* data_;  // NUL-terminated; the shared empty text until something is stored
  int length_ = 0;
  int capacity_ = 0;  // characters that fit besides the NUL; 0 for the shared empty text
};

CString operator+(CString a, const CString& b);
CString operator+(CString a, const win::WCHAR* b);
CString operator+(CString a, win::WCHAR b);
inline bool operator!=(const CString& a, const CString& b) { return !(a == b); }
inline bool operator!=(const CString& a, const win::WCHAR* b) { return !(a == b); }
