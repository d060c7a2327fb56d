// The news a job gives of each new process of a run, taken by a thread that does nothing else and
// opens the process at once: a program that starts and ends within a tenth of a second (a quick
// setup program, a stage that hands over) is still there to be opened, however long the watch's
// own loop is busy with its snapshot and the screen's windows on a loaded machine.
#pragma once

#include <windows.h>

#include <utility>
#include <vector>

// Opens a process of the run for watching it: its times, image and code, and ending it. Wine reads
// a process's times and image only with the full query right; Windows' session processes grant
// the limited one alone. nullptr when it has gone already.
HANDLE OpenToWatch(DWORD id);

class JobNews {
 public:
  // Listens to `port`, the completion port of the job; what the port held before is dropped, as
  // another run's. Without a port there is no news.
  explicit JobNews(HANDLE port);
  ~JobNews();
  JobNews(const JobNews&) = delete;
  JobNews& operator=(const JobNews&) = delete;
  // Set while news wait to be taken: the watch's loop waits on it between its turns.
  HANDLE Arrived() const { return arrived_; }
  // Each new process named since the last call, with a handle opened as the news came (nullptr
  // when the process had gone by then); the caller closes the handles.
  std::vector<std::pair<DWORD, HANDLE>> Take();
  // Returns once everything the job had sent before the call has been taken in by the listener
  // (the port hands packets on in the order they came).
  void Flush();

 private:
  static DWORD WINAPI Listen(void* self);
  HANDLE port_;
  HANDLE arrived_ = nullptr;
  HANDLE flushed_ = nullptr;
  HANDLE thread_ = nullptr;
  CRITICAL_SECTION lock_;
  std::vector<std::pair<DWORD, HANDLE>> news_;
};
