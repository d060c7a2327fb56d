// How many times as long as on the host this machine may take (ZELQUOR_TIME_SCALE=N in the
// environment, 1 to 100; a slower machine, such as an emulated one, gives more). The starter and
// the stand-ins it starts scale their waits alike.
#pragma once

#include <windows.h>

#include <cwchar>

inline DWORD TimeScale() {
  wchar_t text[16] = {};
  const DWORD length = GetEnvironmentVariableW(L"ZELQUOR_TIME_SCALE", text, 16);
  const long scale = length > 0 && length < 16 ? wcstol(text, nullptr, 10) : 1;
  return scale >= 1 && scale <= 100 ? static_cast<DWORD>(scale) : 1;
}
