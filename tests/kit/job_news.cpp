#include "tests/kit/job_news.h"

namespace {

// The key of the packet that ends the listening; a job's own packets carry the job's handle.
constexpr ULONG_PTR kStopListening = ~ULONG_PTR{0};
constexpr ULONG_PTR kFlush = ~ULONG_PTR{0} - 1;

}  // namespace

HANDLE OpenToWatch(DWORD id) {
  for (DWORD access : {DWORD{PROCESS_QUERY_INFORMATION | SYNCHRONIZE | PROCESS_TERMINATE},
                       DWORD{PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE}}) {
    if (HANDLE process = OpenProcess(access, FALSE, id)) return process;
  }
  return nullptr;
}

JobNews::JobNews(HANDLE port) : port_(port) {
  InitializeCriticalSection(&lock_);
  arrived_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  flushed_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (port_ == nullptr || arrived_ == nullptr || flushed_ == nullptr) return;
  DWORD message = 0;
  ULONG_PTR key = 0;
  LPOVERLAPPED overlapped = nullptr;
  while (GetQueuedCompletionStatus(port_, &message, &key, &overlapped, 0)) {
  }
  thread_ = CreateThread(nullptr, 0, Listen, this, 0, nullptr);
}

JobNews::~JobNews() {
  if (thread_ != nullptr) {
    PostQueuedCompletionStatus(port_, 0, kStopListening, nullptr);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
  }
  for (const auto& [id, process] : Take()) {
    if (process != nullptr) CloseHandle(process);
  }
  if (arrived_ != nullptr) CloseHandle(arrived_);
  if (flushed_ != nullptr) CloseHandle(flushed_);
  DeleteCriticalSection(&lock_);
}

std::vector<std::pair<DWORD, HANDLE>> JobNews::Take() {
  EnterCriticalSection(&lock_);
  std::vector<std::pair<DWORD, HANDLE>> taken;
  taken.swap(news_);
  if (arrived_ != nullptr) ResetEvent(arrived_);
  LeaveCriticalSection(&lock_);
  return taken;
}

void JobNews::Flush() {
  if (thread_ == nullptr) return;
  // A listener that has ended (its port failed) flushes nothing more.
  const HANDLE either[] = {flushed_, thread_};
  if (PostQueuedCompletionStatus(port_, 0, kFlush, nullptr)) {
    WaitForMultipleObjects(2, either, FALSE, INFINITE);
  }
}

DWORD WINAPI JobNews::Listen(void* self) {
  auto& news = *static_cast<JobNews*>(self);
  for (;;) {
    DWORD message = 0;
    ULONG_PTR key = 0;
    LPOVERLAPPED overlapped = nullptr;
    if (!GetQueuedCompletionStatus(news.port_, &message, &key, &overlapped, INFINITE)) return 0;
    if (key == kStopListening) return 0;
    if (key == kFlush) {
      SetEvent(news.flushed_);
      continue;
    }
    if (message != JOB_OBJECT_MSG_NEW_PROCESS) continue;
    const DWORD id = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(overlapped));
    const HANDLE process = OpenToWatch(id);
    EnterCriticalSection(&news.lock_);
    news.news_.emplace_back(id, process);
    SetEvent(news.arrived_);
    LeaveCriticalSection(&news.lock_);
  }
}
