// An unrelated process for the benchmarks: loads a few of Windows' libraries, as any program does,
// says so with "idle-<process id>.ready" in its current folder, and sleeps until it is ended (ten
// minutes at most, so that none outlives a broken run for long).
#include <windows.h>

#include <cwchar>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  const wchar_t* const libraries[] = {L"user32.dll", L"gdi32.dll", L"advapi32.dll", L"shell32.dll",
                                      L"ole32.dll"};
  for (const wchar_t* library : libraries) {
    LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  }
  wchar_t ready[64];
  std::swprintf(ready, 64, L"idle-%lu.ready", GetCurrentProcessId());
  HANDLE file = CreateFileW(ready, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  Sleep(10 * 60 * 1000);
  return 0;
}
