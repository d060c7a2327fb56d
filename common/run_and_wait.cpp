#include "common/run_and_wait.h"

using namespace win;

namespace {

// The id of the first process in the snapshot whose parent is `parentId`, or 0.
DWORD FindFirstChild(WindowsApi& os, DWORD parentId) {
  HANDLE snapshot = os.CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof(entry);
  DWORD childId = 0;
  for (BOOL more = os.Process32FirstW(snapshot, &entry); more;
       more = os.Process32NextW(snapshot, &entry)) {
    if (entry.th32ParentProcessID == parentId) {
      childId = entry.th32ProcessID;
      break;
    }
  }
  os.CloseHandle(snapshot);
  return childId;
}

// Waits for the child and reads its code. A child that cannot be opened leaves the code at 0 and
// still counts as success.
bool WaitForChild(WindowsApi& os, DWORD childId, DWORD* code) {
  HANDLE child = os.OpenProcess(PROCESS_ALL_ACCESS, FALSE, childId);
  if (child == nullptr) return true;
  const bool observed = os.WaitForSingleObject(child, INFINITE) == WAIT_OBJECT_0 &&
                        os.GetExitCodeProcess(child, code);
  os.CloseHandle(child);
  return observed;
}

// Waits for the started program (and its first child, when followed) and reads the code to report.
bool WaitForProgram(WindowsApi& os, HANDLE process, DWORD processId, bool followChild,
                    DWORD* code) {
  if (os.WaitForSingleObject(process, INFINITE) != WAIT_OBJECT_0) return false;
  // Without an id there is no parent to match: id 0 would pick up the system's own processes.
  const DWORD childId = followChild && processId != 0 ? FindFirstChild(os, processId) : 0;
  if (childId == 0) return os.GetExitCodeProcess(process, code) != FALSE;
  return WaitForChild(os, childId, code);
}

}  // namespace

bool RunAndWait(WindowsApi& os, LPCWSTR path, bool followChild, DWORD* exitCode) {
  if (exitCode != nullptr) *exitCode = 0;

  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.hwnd = nullptr;
  info.lpVerb = u"open";
  info.lpFile = path;
  info.lpParameters = u"";
  info.lpDirectory = nullptr;
  info.nShow = SW_SHOWNORMAL;
  if (!os.ShellExecuteExW(&info)) return false;
  // The shell handed the file to a process that was already running: nothing to wait for.
  if (info.hProcess == nullptr) return true;

  // The id must be read while the process is alive; afterwards its children are found by it.
  const DWORD processId = followChild ? os.GetProcessId(info.hProcess) : 0;
  DWORD code = 0;
  const bool observed = WaitForProgram(os, info.hProcess, processId, followChild, &code);
  os.CloseHandle(info.hProcess);
  if (observed && exitCode != nullptr) *exitCode = code;
  return observed;
}
