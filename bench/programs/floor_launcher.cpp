// The floor of an update run: starts the program named on its command line through the shell, as
// the updater starts its installer, waits for it and ends with its exit code. Nothing else.
// The command line is the program's path as it is, without quotes.
//
// Built a second time as floor_controls_launcher, which first makes the updater's one required
// start-up call: the gap between the two is what that call costs.
#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR commandLine, int) {
#ifdef FLOOR_INIT_COMMON_CONTROLS
  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
#endif
  SHELLEXECUTEINFOW start = {};
  start.cbSize = sizeof(start);
  start.fMask = SEE_MASK_NOCLOSEPROCESS;
  start.lpVerb = L"open";
  start.lpFile = commandLine;
  start.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&start) || start.hProcess == nullptr) return 1;
  WaitForSingleObject(start.hProcess, INFINITE);
  DWORD exitCode = 1;
  GetExitCodeProcess(start.hProcess, &exitCode);
  CloseHandle(start.hProcess);
  return static_cast<int>(exitCode);
}
