// The simulated Windows: messages sent to other programs' windows with a reply callback, the
// threads behind those windows (answering, late, or no longer retrieving messages), and the
// program's own message queue, which delivers the replies.
#include <algorithm>

#include "tests/fake/simulated_windows.h"

using namespace win;

void SimulatedWindows::SetWindowThread(HWND window, SimThread thread, std::uint64_t milliseconds,
                                       std::uint64_t resumesAfterMs) {
  SimWindow* found = WindowOf(window);
  found->thread = thread;
  if (thread == SimThread::kAnswers) found->answersAfterMs = milliseconds;
  if (thread == SimThread::kStopped) {
    found->lastRetrieval = clock_ - milliseconds * kPerMillisecond;
    found->resumesAfterMs = resumesAfterMs;
  }
}

BOOL SimulatedWindows::SendMessageCallbackW(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                            SENDASYNCPROC callback, ULONG_PTR data) {
  if (Record("SendMessageCallbackW")) return FALSE;
  messages_.push_back({window, message, wParam, lParam});
  SimWindow* target = WindowOf(window);
  if (target == nullptr) return FALSE;
  if (message != WM_CLOSE) return TRUE;
  switch (target->thread) {
    case SimThread::kStopped:
      // It stays in the thread's queue, until the thread comes back, if ever.
      if (target->resumesAfterMs != 0 && target->resumesAt == kNever) {
        target->resumesAt = Later(target->resumesAfterMs);
        replies_.push_back({window, callback, data, target->resumesAt});
      }
      break;
    case SimThread::kStopsInClose:
      events_.push_back({SimEventKind::kCloseMessage, target->ownerId, clock_});
      target->lastRetrieval = clock_;
      break;
    case SimThread::kAnswers:
      events_.push_back({SimEventKind::kCloseMessage, target->ownerId, clock_});
      replies_.push_back({window, callback, data, Later(target->answersAfterMs)});
      break;
  }
  return TRUE;
}

bool SimulatedWindows::HandleDueMessages() {
  bool becameDue = false;
  for (std::size_t i = 0; i < replies_.size();) {
    PendingReply& reply = replies_[i];
    if (reply.due || reply.at > clock_) {
      ++i;
      continue;
    }
    SimWindow* window = WindowOf(reply.window);
    if (window == nullptr) {
      // Its window went with its process before it was done: no reply comes.
      replies_.erase(replies_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    reply.due = true;
    becameDue = true;
    if (window->thread == SimThread::kStopped) {
      // Back: it handles what waited in its queue and answers again.
      window->lastRetrieval = kNever;
      window->thread = SimThread::kAnswers;
      events_.push_back({SimEventKind::kCloseMessage, window->ownerId, clock_});
    }
    HandleClose(*window);
    ++i;
  }
  return becameDue;
}

DWORD SimulatedWindows::MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL,
                                                  DWORD milliseconds, DWORD) {
  if (Record("MsgWaitForMultipleObjects")) return WAIT_FAILED;
  DWORD id = 0;
  if (count > 0) {
    SimProcess* process = ProcessWithRights(handles[0], SYNCHRONIZE);
    if (handles_.count(reinterpret_cast<std::uintptr_t>(handles[0])) == 0) ++unknownHandlesUsed_;
    if (process == nullptr || process->program.waitFails) return WAIT_FAILED;
    id = process->id;
  }
  const std::uint64_t deadline =
      milliseconds == INFINITE ? kNever : clock_ + std::uint64_t{milliseconds} * kPerMillisecond;
  for (;;) {
    if (HandleDueMessages()) newInput_ = true;
    if (id != 0 && !ProcessById(id)->running) return WAIT_OBJECT_0;
    if (newInput_) return WAIT_OBJECT_0 + count;
    if (clock_ >= deadline) return WAIT_TIMEOUT;
    std::uint64_t next = deadline;
    if (id != 0) next = std::min(next, ProcessById(id)->endsAt);
    for (const PendingReply& reply : replies_) {
      if (!reply.due) next = std::min(next, reply.at);
    }
    if (next == kNever) throw RunDoesNotEnd{};  // it would wait for ever
    MoveClockTo(std::max(next, clock_));
  }
}

BOOL SimulatedWindows::PeekMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax,
                                    UINT removeMessage) {
  if (Record("PeekMessageW")) return FALSE;
  HandleDueMessages();
  newInput_ = false;
  // A posted message is looked for first: one that a reply's callback posts now is found by the
  // next look, as under Wine.
  BOOL found = FALSE;
  const bool anyMessage = filterMin == 0 && filterMax == 0;
  for (auto posted = threadMessages_.begin(); window == nullptr && posted != threadMessages_.end();
       ++posted) {
    if (!anyMessage && (posted->message < filterMin || posted->message > filterMax)) continue;
    *message = *posted;
    if ((removeMessage & PM_REMOVE) != 0) threadMessages_.erase(posted);
    found = TRUE;
    break;
  }
  // Retrieving messages delivers the replies that have come, whatever the filter.
  for (std::size_t i = 0; i < replies_.size();) {
    if (!replies_[i].due) {
      ++i;
      continue;
    }
    const PendingReply reply = replies_[i];
    replies_.erase(replies_.begin() + static_cast<std::ptrdiff_t>(i));
    reply.callback(reply.window, WM_CLOSE, reply.data, 0);
  }
  return found;
}

BOOL SimulatedWindows::PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam,
                                          LPARAM lParam) {
  if (Record("PostThreadMessageW")) return FALSE;
  if (threadId != currentProcessId_ + 1) return FALSE;
  threadMessages_.push_back({nullptr, message, wParam, lParam, 0, {0, 0}});
  newInput_ = true;
  return TRUE;
}

DWORD SimulatedWindows::GetCurrentThreadId() {
  Record("GetCurrentThreadId");  // cannot fail
  return currentProcessId_ + 1;
}

BOOL SimulatedWindows::IsHungAppWindow(HWND window) {
  if (Record("IsHungAppWindow")) return FALSE;
  const SimWindow* found = WindowOf(window);
  return found != nullptr && found->lastRetrieval != kNever &&
         clock_ - found->lastRetrieval >= kHungWindowMs * kPerMillisecond;
}

BOOL SimulatedWindows::IsWindow(HWND window) {
  if (Record("IsWindow")) return FALSE;
  return WindowOf(window) != nullptr;
}
