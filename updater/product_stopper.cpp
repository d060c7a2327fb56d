#include "updater/product_stopper.h"

#include "common/own_path.h"
#include "common/text.h"
#include "updater/growing_list.h"

using namespace win;

namespace {

constexpr int kMostClosePasses = 3;

// Enough to end the process, read its module list and names, and wait for it to end.
constexpr DWORD kProductProcessAccess =
    PROCESS_TERMINATE | PROCESS_VM_READ | PROCESS_QUERY_INFORMATION | SYNCHRONIZE;
constexpr DWORD kFirstProcessListSize = 4096;
constexpr DWORD kFirstModuleListSize = 1024;
constexpr DWORD kTerminationWaitMs = 5000;

// A file of the product: its name contains the tag, and it is not the updater itself (nor another
// copy of it). Letter case counts in both tests.
struct ProductFileRule {
  LPCWSTR tag;
  LPCWSTR ownName;

  bool Matches(LPCWSTR fileName) const {
    return TextContains(fileName, tag) && !TextEquals(fileName, ownName);
  }
};

// Sets `holds` when one of the process's modules is a product file. Returns FALSE, with no
// answer, when the module list cannot be read. A module whose path cannot be read (or does not
// fit the buffer) is passed over.
BOOL FindProductModule(WindowsApi& os, HANDLE process, const ProductFileRule& rule, bool* holds) {
  GrowingList<HMODULE> modules(os);
  const bool listed =
      modules.Fill(kFirstModuleListSize, [&](HMODULE* items, DWORD size, DWORD* bytes) {
        return os.EnumProcessModules(process, items, size, bytes);
      });
  if (!listed) return FALSE;
  *holds = false;
  for (std::size_t i = 0; i < modules.Count() && !*holds; ++i) {
    WCHAR path[MAX_PATH];
    if (os.GetModuleFileNameExW(process, modules[i], path, MAX_PATH) == 0) continue;
    os.PathStripPathW(path);
    *holds = rule.Matches(path);
  }
  return TRUE;
}

// Sets `runs` when the process's executable is a product file. Returns FALSE, with no answer,
// when its path cannot be read or does not fit the buffer.
BOOL FindProductExecutable(WindowsApi& os, HANDLE process, const ProductFileRule& rule,
                           bool* runs) {
  WCHAR path[MAX_PATH];
  DWORD size = MAX_PATH;
  if (!os.QueryFullProcessImageNameW(process, 0, path, &size)) return FALSE;
  os.PathStripPathW(path);
  *runs = rule.Matches(path);
  return TRUE;
}

// Ends the process when it is the product's. Returns FALSE when it could not be judged by its
// modules, or not at all, or did not end within the wait.
BOOL StopIfProduct(WindowsApi& os, HANDLE process, const ProductFileRule& rule) {
  BOOL result = TRUE;
  bool isProduct = false;
  if (!FindProductModule(os, process, rule, &isProduct)) {
    // A 32-bit program cannot read the module list of a 64-bit process; the executable's name
    // still can be read, whatever its bitness.
    result = FALSE;
    if (!FindProductExecutable(os, process, rule, &isProduct)) return FALSE;
  }
  if (!isProduct) return result;
  if (!os.TerminateProcess(process, 0)) return FALSE;
  if (os.WaitForSingleObject(process, kTerminationWaitMs) != WAIT_OBJECT_0) return FALSE;
  return result;
}

}  // namespace

ClosedProcesses::~ClosedProcesses() {
  for (int i = 0; i < count_; ++i) os_.CloseHandle(held_[i].process);
}

void ClosedProcesses::Add(HWND window) {
  DWORD id = 0;
  if (count_ == kMost || os_.GetWindowThreadProcessId(window, &id) == 0) return;
  for (int i = 0; i < count_; ++i) {
    if (held_[i].id == id) return;
  }
  // Only to wait for its end: a process that may not be opened so is not waited for.
  const HANDLE process = os_.OpenProcess(SYNCHRONIZE, FALSE, id);
  if (process != nullptr) held_[count_++] = {id, process};
}

void ClosedProcesses::WaitForTheirEnd(DWORD boundMs) {
  const DWORD start = os_.GetTickCount();
  for (int i = 0; i < count_; ++i) {
    // Unsigned differences stay right across the tick count's wrap.
    const DWORD waited = os_.GetTickCount() - start;
    os_.WaitForSingleObject(held_[i].process, waited < boundMs ? boundMs - waited : 0);
  }
}

BOOL CloseMainWindows(WindowsApi& os, LPCWSTR className, ClosedProcesses* closed) {
  WindowCloseRequest request{os, className, closed};
  for (int passes = 0; passes < kMostClosePasses && os.FindWindowW(className, nullptr) != nullptr;
       ++passes) {
    if (!os.EnumWindows(CloseMatchingWindowProc, reinterpret_cast<LPARAM>(&request))) return FALSE;
  }
  return TRUE;
}

BOOL ZQ_CALLBACK CloseMatchingWindowProc(HWND window, LPARAM request) {
  const WindowCloseRequest& closing = *reinterpret_cast<const WindowCloseRequest*>(request);
  WCHAR className[MAX_PATH];
  if (closing.os.GetClassNameW(window, className, MAX_PATH) > 0 &&
      TextContains(className, closing.className)) {
    // Opened while its window still stands, so that the id is surely its own.
    closing.closed->Add(window);
    // No time limit: the product may be saving the user's work while it handles the message.
    closing.os.SendMessageW(window, WM_CLOSE, 0, 0);
  }
  return TRUE;
}

BOOL TerminateProductProcesses(WindowsApi& os, LPCWSTR tag) {
  // Only the own file name is needed, so a folder of any length will do: an updater whose path
  // is too long for 260 characters still stops the product. Without its own name the pass could
  // end the updater itself.
  OwnPath ownName(os);
  if (!ownName.Read()) return FALSE;
  os.PathStripPathW(ownName.Text());
  GrowingList<DWORD> processIds(os);
  const bool listed = processIds.Fill(
      kFirstProcessListSize,
      [&os](DWORD* ids, DWORD size, DWORD* bytes) { return os.EnumProcesses(ids, size, bytes); });
  if (!listed) return FALSE;

  // Every process is examined, whatever happened with the ones before it: stopping at the first
  // failure would leave the rest of the product running while the installer replaces its files.
  const ProductFileRule rule{tag, ownName.Text()};
  BOOL result = TRUE;
  for (std::size_t i = 0; i < processIds.Count(); ++i) {
    // A process that has ended since the list was made, or that may not be opened, is passed
    // over.
    HANDLE process = os.OpenProcess(kProductProcessAccess, FALSE, processIds[i]);
    if (process == nullptr) continue;
    if (!StopIfProduct(os, process, rule)) result = FALSE;
    os.CloseHandle(process);
  }
  return result;
}

void StopProduct(WindowsApi& os, LPCWSTR className, LPCWSTR tag) {
  ClosedProcesses closed(os);
  CloseMainWindows(os, className, &closed);
  closed.WaitForTheirEnd(kProductExitMs);
  TerminateProductProcesses(os, tag);
}
