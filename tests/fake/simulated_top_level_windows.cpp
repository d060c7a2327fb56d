// The simulated Windows: top-level windows of other programs and the messages sent to them.
#include <algorithm>
#include <cstdint>

#include "tests/fake/simulated_windows.h"

using namespace win;

namespace {

constexpr std::uintptr_t kFirstWindow = 0x10000;

// Windows finds window classes by name without regard to letter case.
bool SameClassName(const std::u16string& a, LPCWSTR b) {
  const auto upper = [](char16_t c) {
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
  };
  std::size_t i = 0;
  for (; i < a.size() && b[i] != u'\0'; ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return i == a.size() && b[i] == u'\0';
}

}  // namespace

HWND SimulatedWindows::AddTopLevelWindow(DWORD ownerId, const std::u16string& className,
                                         SimCloseAnswer answer) {
  const HWND handle = reinterpret_cast<HWND>(kFirstWindow + windows_.size());
  windows_.push_back({handle, ownerId, className, answer, true});
  return handle;
}

int SimulatedWindows::CloseMessagesTo(DWORD processId) const {
  int count = 0;
  for (const SimEvent& event : events_) {
    if (event.kind == SimEventKind::kCloseMessage && event.processId == processId) ++count;
  }
  return count;
}

SimWindow* SimulatedWindows::WindowOf(HWND window) {
  const std::uintptr_t index = reinterpret_cast<std::uintptr_t>(window) - kFirstWindow;
  if (index >= windows_.size() || !windows_[index].open) return nullptr;
  return &windows_[index];
}

void SimulatedWindows::CloseWindowsOf(DWORD processId) {
  for (SimWindow& window : windows_) {
    if (window.ownerId == processId) window.open = false;
  }
}

HWND SimulatedWindows::FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  if (Record("FindWindowW")) return nullptr;
  // The simulated windows have no titles: only a search for any title finds one.
  if (className == nullptr || windowName != nullptr) return nullptr;
  for (const SimWindow& window : windows_) {
    if (window.open && SameClassName(window.className, className)) return window.handle;
  }
  return nullptr;
}

BOOL SimulatedWindows::EnumWindows(WNDENUMPROC callback, LPARAM lParam) {
  if (Record("EnumWindows")) return FALSE;
  // The list is taken first; a window closed meanwhile is passed over, as Wine does.
  std::vector<HWND> listed;
  for (const SimWindow& window : windows_) {
    if (window.open) listed.push_back(window.handle);
  }
  for (HWND window : listed) {
    if (WindowOf(window) == nullptr) continue;
    if (!callback(window, lParam)) return FALSE;
  }
  return TRUE;
}

int SimulatedWindows::GetClassNameW(HWND window, LPWSTR className, int maxCount) {
  const bool fails = Record("GetClassNameW");
  const SimWindow* found = WindowOf(window);
  if (found == nullptr || maxCount <= 0) return 0;
  // Windows cuts a class name that does not fit.
  const std::size_t length =
      std::min(found->className.size(), static_cast<std::size_t>(maxCount - 1));
  found->className.copy(className, length);
  className[length] = u'\0';
  // What a failed call leaves in the buffer is undefined; here it is the name, so that a caller
  // that reads it all the same is seen.
  return fails ? 0 : static_cast<int>(length);
}

LRESULT SimulatedWindows::SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (Record("SendMessageW")) return 0;
  // The program's own dialog and its controls (simulated_dialogs.cpp).
  if (DialogWindowOf(window) != nullptr) return SendToDialogWindow(window, message, wParam, lParam);
  messages_.push_back({window, message, wParam, lParam});
  SimWindow* target = WindowOf(window);
  if (target == nullptr || message != WM_CLOSE) return 0;
  events_.push_back({SimEventKind::kCloseMessage, target->ownerId, clock_});
  HandleClose(*target);
  return 0;
}

void SimulatedWindows::HandleClose(SimWindow& window) {
  SimWindow* target = &window;
  SimProcess* owner = ProcessById(target->ownerId);
  switch (target->answer) {
    case SimCloseAnswer::kIgnores:
      break;
    case SimCloseAnswer::kClosesAndLingers:
      target->open = false;
      // Its exit path begins: it ends by itself when its program says, having saved its work.
      if (owner != nullptr && owner->running && owner->exitPathFrom == 0) {
        owner->exitPathFrom = clock_;
        if (owner->program.endsAfterCloseMs) {
          owner->endsAt = std::min(owner->endsAt, Later(*owner->program.endsAfterCloseMs));
          owner->endCode = owner->program.exitCode;
        }
      }
      break;
    case SimCloseAnswer::kClosesAndEnds:
      target->open = false;
      if (owner != nullptr && owner->running) {
        owner->endCode = owner->program.exitCode;
        Finish(*owner);
      }
      break;
  }
}

DWORD SimulatedWindows::GetWindowThreadProcessId(HWND window, DWORD* processId) {
  const bool fails = Record("GetWindowThreadProcessId");
  const SimWindow* found = WindowOf(window);
  if (fails || found == nullptr) return 0;  // the process id is left as it was
  if (processId != nullptr) *processId = found->ownerId;
  return found->ownerId + 1;  // a thread of the process
}
