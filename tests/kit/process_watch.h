// Starts a program through the shell, as ZelquorUpdater starts ZelquorInstaller, and records every
// process of its tree until the last has ended: parent, image, subsystem, start, end and code.
// The kit puts itself into a job whose notifications name each new process; a snapshot is polled
// too, for what the job does not report (Wine, a Windows that takes no job inside another) and for
// a process that has left the job.
#pragma once

#include <filesystem>
#include <memory>

#include "tests/kit/setup_check_rules.h"

struct WatchLimits {
  unsigned timeoutMs = 900000;  // ZelquorInstaller is ended after this long
  // After the setup program has ended, once nothing of the tree has started or ended for this
  // long and no msiexec runs, a program of the tree with a window is asked to close, as the person
  // would quit the product that a setup program started at its end.
  unsigned settleMs = 8000;
  unsigned drainMs = 120000;  // after ZelquorInstaller has ended, for the rest of the tree
};

class ProcessWatch {
 public:
  ProcessWatch();
  ~ProcessWatch();
  ProcessWatch(const ProcessWatch&) = delete;
  ProcessWatch& operator=(const ProcessWatch&) = delete;
  // Whether this process is in the job, so that its notifications name what the run starts.
  bool JobWorks() const;
  RecordedRun Run(const std::filesystem::path& program, const std::filesystem::path& currentFolder,
                  const WatchLimits& limits);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Runs a command line (an uninstaller) and waits for it and what it starts, at most `timeoutMs`;
// its code, or -1 when it could not be started.
long RunCommandAndWait(const std::wstring& commandLine, unsigned timeoutMs);
