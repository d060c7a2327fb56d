// The one way the kit runs a program and sees its processes, for the scenarios' runner and for the
// setup check alike: starts it (through the shell, as ZelquorUpdater starts ZelquorInstaller, or
// directly with a temporary folder of its own) and records every process of its tree until the
// last has ended: parent, image, subsystem, start, end and code; what is left at the end is ended.
// A job's notifications name each new process; a snapshot is polled too, for what the job does not
// report (Wine, a Windows that takes no job inside another) and for a process that has left it.
#pragma once

#include <filesystem>
#include <memory>

#include "tests/kit/setup_check_rules.h"

struct WatchLimits {
  unsigned timeoutMs = 900000;  // the started program is ended after this long
  // After the setup program has ended, once nothing of the tree has started or ended for this
  // long and no msiexec runs, a program of the tree with a window is asked to close, as the person
  // would quit the product that a setup program started at its end. 0: never.
  unsigned settleMs = 8000;
  unsigned drainMs = 120000;  // after the started program has ended, for the rest of the tree
  // A box that a process of the run shows (a message box, the shell's error box, a crash dialog)
  // is read and closed, so that the run never waits for a person.
  bool closeBoxes = true;
  // How often the snapshot is taken and the tree looked at; a message of the job looks at once.
  unsigned pollMs = 20;
};

struct RunStart {
  std::filesystem::path program;
  std::filesystem::path currentFolder;
  // Empty: through the shell, with the kit's own environment. Else started directly, with TMP and
  // TEMP naming this folder.
  std::filesystem::path temp;
};

class ProcessWatch {
 public:
  // Through the shell the started program cannot be put into a job before it runs: the kit puts
  // itself into the job, and what it starts inherits it. Directly, the program is started
  // suspended in a job of its own that takes everything of the run with it when it closes.
  enum class Start { kThroughTheShell, kDirectly };
  explicit ProcessWatch(Start how);
  ~ProcessWatch();
  ProcessWatch(const ProcessWatch&) = delete;
  ProcessWatch& operator=(const ProcessWatch&) = delete;
  // Whether this process is in the job, so that its notifications name what the run starts.
  bool JobWorks() const;
  // No processes in the result: the program could not be started.
  RecordedRun Run(const RunStart& start, const WatchLimits& limits);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Runs a command line (an uninstaller) and waits for it and what it starts, at most `timeoutMs`;
// its code, or -1 when it could not be started.
long RunCommandAndWait(const std::wstring& commandLine, unsigned timeoutMs);
