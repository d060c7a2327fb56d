#include "updater/product_stopper.h"

#include "common/own_path.h"
#include "common/text.h"
#include "updater/growing_list.h"

using namespace win;

namespace {

constexpr int kMostClosePasses = 3;
constexpr int kMostTerminationPasses = 3;
// What the reply callback posts to the updater's own thread, the closed window in its wParam.
constexpr UINT kCloseHandled = WM_APP;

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

// Ends the process when it is the product's, and sets `found` when it could be ended (Windows
// refuses a process that is ending already: one that an earlier pass ended is not found again).
// Returns FALSE when it could not be judged by its modules, or not at all, or did not end within
// the wait.
BOOL StopIfProduct(WindowsApi& os, HANDLE process, const ProductFileRule& rule, bool* found) {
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
  *found = true;
  if (os.WaitForSingleObject(process, kTerminationWaitMs) != WAIT_OBJECT_0) return FALSE;
  return result;
}

// One termination pass over a process list read now. Sets `found` when it ended a process.
// Returns FALSE when the list could not be read or anything failed on the way.
BOOL TerminationPass(WindowsApi& os, const ProductFileRule& rule, bool* found) {
  GrowingList<DWORD> processIds(os);
  const bool listed = processIds.Fill(
      kFirstProcessListSize,
      [&os](DWORD* ids, DWORD size, DWORD* bytes) { return os.EnumProcesses(ids, size, bytes); });
  if (!listed) return FALSE;

  // Every process is examined, whatever happened with the ones before it: stopping at the first
  // failure would leave the rest of the product running while the installer replaces its files.
  BOOL result = TRUE;
  for (std::size_t i = 0; i < processIds.Count(); ++i) {
    // A process that has ended since the list was made, or that may not be opened, is passed
    // over.
    HANDLE process = os.OpenProcess(kProductProcessAccess, FALSE, processIds[i]);
    if (process == nullptr) continue;
    if (!StopIfProduct(os, process, rule, found)) result = FALSE;
    os.CloseHandle(process);
  }
  return result;
}

// The reply to WM_CLOSE, called while the updater retrieves its messages: it posts a note to the
// updater's own thread rather than writing to the waiting code's memory, since a window given up
// may still answer much later, when that wait is long over.
void ZQ_CALLBACK NoteCloseHandled(HWND window, UINT, ULONG_PTR os, LRESULT) {
  WindowsApi& windows = *reinterpret_cast<WindowsApi*>(os);
  windows.PostThreadMessageW(windows.GetCurrentThreadId(), kCloseHandled,
                             reinterpret_cast<WPARAM>(window), 0);
}

// Sends WM_CLOSE to `window` and waits until it has been handled, the window is gone or its
// process (`process`, may be null) has ended: true then. False when the window's thread has
// stopped answering for Windows' hung-window time, before the message or while handling it.
bool CloseAndWaitForAnswer(WindowsApi& os, HWND window, HANDLE process) {
  if (!os.SendMessageCallbackW(window, WM_CLOSE, 0, 0, NoteCloseHandled,
                               reinterpret_cast<ULONG_PTR>(&os))) {
    // Not sent (the window is gone): nothing to wait for; a later pass tries again if it stands.
    return true;
  }
  for (;;) {
    // Only our own note is taken from the queue; retrieving delivers the reply's callback.
    MSG message;
    while (os.PeekMessageW(&message, nullptr, kCloseHandled, kCloseHandled, PM_REMOVE)) {
      // A note of a window given up earlier may come meanwhile: it is not this window's.
      if (message.hwnd == nullptr && reinterpret_cast<HWND>(message.wParam) == window) {
        return true;
      }
    }
    if (!os.IsWindow(window)) return true;
    // A thread in a message loop or a modal box retrieves messages and is never hung; one that
    // waits, sleeps or loops without them is hung once Windows' hung-window time has passed,
    // which may be so already when the message is sent.
    if (os.IsHungAppWindow(window)) return false;
    // Woken by the reply, or by the process's end, which takes its windows with it.
    os.MsgWaitForMultipleObjects(process != nullptr ? 1 : 0, &process, FALSE, kAnswerLookMs,
                                 QS_ALLINPUT);
  }
}

}  // namespace

ClosedProcesses::~ClosedProcesses() {
  for (int i = 0; i < count_; ++i) os_.CloseHandle(held_[i].process);
}

HANDLE ClosedProcesses::Add(HWND window) {
  DWORD id = 0;
  if (count_ == kMost || os_.GetWindowThreadProcessId(window, &id) == 0) return nullptr;
  for (int i = 0; i < count_; ++i) {
    if (held_[i].id == id) return held_[i].process;
  }
  // Only to wait for its end: a process that may not be opened so is not waited for.
  const HANDLE process = os_.OpenProcess(SYNCHRONIZE, FALSE, id);
  if (process != nullptr) held_[count_++] = {id, process};
  return process;
}

void ClosedProcesses::GiveUp(HWND window) {
  if (givenUpCount_ < kMost) givenUp_[givenUpCount_++] = window;
}

bool ClosedProcesses::IsGivenUp(HWND window) const {
  for (int i = 0; i < givenUpCount_; ++i) {
    if (givenUp_[i] == window) return true;
  }
  return false;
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
      TextContains(className, closing.className) && !closing.closed->IsGivenUp(window)) {
    // Opened while its window still stands, so that the id is surely its own.
    const HANDLE process = closing.closed->Add(window);
    // No time limit while it answers: the product may be saving the user's work, or asking the
    // person whether to, while it handles the message.
    if (!CloseAndWaitForAnswer(closing.os, window, process)) closing.closed->GiveUp(window);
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
  const ProductFileRule rule{tag, ownName.Text()};
  BOOL result = TRUE;
  // Again with a new list while a pass found the product: a watchdog may have started it anew
  // while it was being ended.
  bool found = true;
  for (int pass = 0; pass < kMostTerminationPasses && found; ++pass) {
    found = false;
    if (!TerminationPass(os, rule, &found)) result = FALSE;
  }
  return result;
}

void StopProduct(WindowsApi& os, LPCWSTR className, LPCWSTR tag) {
  ClosedProcesses closed(os);
  CloseMainWindows(os, className, &closed);
  closed.WaitForTheirEnd(kProductExitMs);
  TerminateProductProcesses(os, tag);
}
