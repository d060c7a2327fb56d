// Starting ZelquorUpdater from the product, or from a helper that reads its exit code.
// Build: i686-w64-mingw32-g++ -municode -c start_updater.cpp (link with -lshell32 -lshlwapi -lole32).
#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <string>

// The person's own data folder, read by the product, which runs unelevated as the person. The
// elevated updater cannot find it: where an administrator typed their password at the consent
// prompt, its %APPDATA% is the administrator's.
std::wstring PersonsDataFolder() {
  PWSTR roaming = nullptr;
  std::wstring folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &roaming))) {
    // No trailing backslash: before a closing quote it would escape the quote.
    folder = std::wstring(roaming) + L"\\Zelquor";
  }
  CoTaskMemFree(roaming);
  return folder;
}

// Starts the updater elevated (its manifest asks for it; the shell shows the consent prompt).
// With waitForCode, waits for it and stores its exit code: only for a caller that loads no module
// whose file name contains "Zelquor", since the updater ends those. Returns false when it did not
// start: the person declined the consent prompt (ERROR_CANCELLED, 1223), or the file is missing.
bool StartUpdater(const std::wstring& updater, bool waitForCode, DWORD* exitCode) {
  const std::wstring folder = PersonsDataFolder();
  // Each value shorter than 260 characters, not beginning with '-' or '/'; else the updater
  // rejects the whole command line and does nothing (exit code 0).
  if (folder.empty() || folder.size() >= MAX_PATH || updater.size() >= MAX_PATH) return false;
  const std::wstring parameters = L"/backupdir \"" + folder + L"\"";

  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;
  info.lpVerb = L"open";
  info.lpFile = updater.c_str();
  info.lpParameters = parameters.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) return false;
  if (info.hProcess == nullptr) return !waitForCode;  // started, but no process to wait for

  bool known = true;
  if (waitForCode) {
    known = WaitForSingleObject(info.hProcess, INFINITE) == WAIT_OBJECT_0 &&
            GetExitCodeProcess(info.hProcess, exitCode);
  }
  CloseHandle(info.hProcess);
  return known;
}
