#include "updater/windows_restart.h"

using namespace win;

BOOL RestartWindows(WindowsApi& os) {
  HANDLE token = nullptr;
  if (!os.OpenProcessToken(os.GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
    return FALSE;
  }
  TOKEN_PRIVILEGES privileges = {};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  // Only the call's result counts: a token without the privilege still succeeds here, and
  // Windows then refuses the restart itself.
  if (!os.LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid) ||
      !os.AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr)) {
    os.CloseHandle(token);
    return FALSE;
  }
  const BOOL restarting = os.ExitWindowsEx(EWX_REBOOT, 0);
  os.CloseHandle(token);
  return restarting;
}
