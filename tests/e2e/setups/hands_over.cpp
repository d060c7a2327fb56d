// A bootstrapper written in C, as vendors write them: it hands "product.msi" from its own folder to
// Windows Installer (msiexec /qn, no interface of its own) and ends at once, with 0 when msiexec
// started and 1603 when it did not. ZelquorInstaller follows msiexec, its one child.
#include <windows.h>

#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  wchar_t own[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, own, MAX_PATH);
  if (length == 0 || length == MAX_PATH) return ERROR_INSTALL_FAILURE;
  std::wstring folder(own, length);
  folder.resize(folder.rfind(L'\\') + 1);

  wchar_t system[MAX_PATH] = {};
  const UINT systemLength = GetSystemDirectoryW(system, MAX_PATH);
  if (systemLength == 0 || systemLength >= MAX_PATH) return ERROR_INSTALL_FAILURE;
  const std::wstring msiexec = std::wstring(system) + L"\\msiexec.exe";
  std::wstring commandLine = L"\"" + msiexec + L"\" /qn /i \"" + folder + L"product.msi\"";

  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(msiexec.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process)) {
    return ERROR_INSTALL_FAILURE;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return 0;
}
