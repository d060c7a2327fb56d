#include "framework/afx_string.h"

#include <cstdlib>
#include <cstring>

#include "common/text.h"

namespace {

win::WCHAR emptyText[1] = {u'\0'};

// Reads one UTF-8 sequence at `text`, advancing it; a broken sequence gives U+FFFD.
char32_t DecodeUtf8(const unsigned char*& text) {
  const unsigned char lead = *text++;
  if (lead < 0x80) return lead;
  int following = 0;
  char32_t code = 0;
  if ((lead >> 5) == 0x6) {
    following = 1;
    code = lead & 0x1F;
  } else if ((lead >> 4) == 0xE) {
    following = 2;
    code = lead & 0x0F;
  } else if ((lead >> 3) == 0x1E) {
    following = 3;
    code = lead & 0x07;
  } else {
    return 0xFFFD;
  }
  for (int i = 0; i < following; ++i) {
    if ((*text >> 6) != 0x2) return 0xFFFD;  // also stops at the NUL
    code = (code << 6) | (*text++ & 0x3F);
  }
  return code;
}

}  // namespace

CString::CString() : data_(emptyText) {}

CString::CString(const win::WCHAR* text) : CString() {
  if (text != nullptr) Append(text, static_cast<int>(TextLength(text)));
}

CString::CString(const win::WCHAR* text, int length) : CString() { Append(text, length); }

CString::CString(const char* utf8) : CString() {
  if (utf8 == nullptr) return;
  for (auto text = reinterpret_cast<const unsigned char*>(utf8); *text != 0;) {
    const char32_t code = DecodeUtf8(text);
    if (code >= 0x10000) {
      *this += static_cast<win::WCHAR>(0xD800 + ((code - 0x10000) >> 10));
      *this += static_cast<win::WCHAR>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      *this += static_cast<win::WCHAR>(code);
    }
  }
}

CString::CString(const CString& other) : CString() { Append(other.data_, other.length_); }

CString::CString(CString&& other) noexcept
    : data_(other.data_), length_(other.length_), capacity_(other.capacity_) {
  other.data_ = emptyText;
  other.length_ = 0;
  other.capacity_ = 0;
}

CString& CString::operator=(const CString& other) {
  if (this != &other) {
    length_ = 0;
    if (capacity_ > 0) data_[0] = u'\0';
    Append(other.data_, other.length_);
  }
  return *this;
}

CString& CString::operator=(CString&& other) noexcept {
  if (this != &other) {
    if (capacity_ > 0) std::free(data_);
    data_ = other.data_;
    length_ = other.length_;
    capacity_ = other.capacity_;
    other.data_ = emptyText;
    other.length_ = 0;
    other.capacity_ = 0;
  }
  return *this;
}

CString::~CString() {
  if (capacity_ > 0) std::free(data_);
}

CString& CString::operator+=(const CString& text) {
  Append(text.data_, text.length_);
  return *this;
}

CString& CString::operator+=(const win::WCHAR* text) {
  Append(text, static_cast<int>(TextLength(text)));
  return *this;
}

CString& CString::operator+=(win::WCHAR character) {
  Append(&character, 1);
  return *this;
}

int CString::Replace(win::WCHAR from, win::WCHAR to) {
  int replaced = 0;
  for (int i = 0; i < length_; ++i) {
    if (data_[i] == from) {
      data_[i] = to;
      ++replaced;
    }
  }
  return replaced;
}

void CString::Reserve(int length) {
  if (length <= capacity_) return;
  int capacity = capacity_ < 15 ? 15 : capacity_;
  while (capacity < length) capacity *= 2;
  void* grown = capacity_ > 0 ? std::realloc(data_, (capacity + 1) * sizeof(win::WCHAR))
                              : std::malloc((capacity + 1) * sizeof(win::WCHAR));
  if (grown == nullptr) std::abort();
  if (capacity_ == 0) static_cast<win::WCHAR*>(grown)[0] = u'\0';
  data_ = static_cast<win::WCHAR*>(grown);
  capacity_ = capacity;
}

void CString::Append(const win::WCHAR* text, int length) {
  if (length <= 0) return;
  // `text` may lie inside this string: keep its place across the move that growing makes.
  const bool inside = text >= data_ && text < data_ + length_;
  const int offset = inside ? static_cast<int>(text - data_) : 0;
  Reserve(length_ + length);
  if (inside) text = data_ + offset;
  std::memmove(data_ + length_, text, length * sizeof(win::WCHAR));
  length_ += length;
  data_[length_] = u'\0';
}

bool operator==(const CString& a, const CString& b) {
  return a.length_ == b.length_ &&
         std::memcmp(a.data_, b.data_, a.length_ * sizeof(win::WCHAR)) == 0;
}

bool operator==(const CString& a, const win::WCHAR* b) {
  if (b == nullptr) return a.length_ == 0;
  return TextLength(b) == static_cast<std::size_t>(a.length_) &&
         std::memcmp(a.data_, b, a.length_ * sizeof(win::WCHAR)) == 0;
}

CString operator+(CString a, const CString& b) {
  a += b;
  return a;
}

CString operator+(CString a, const win::WCHAR* b) {
  a += b;
  return a;
}

CString operator+(CString a, win::WCHAR b) {
  a += b;
  return a;
}
