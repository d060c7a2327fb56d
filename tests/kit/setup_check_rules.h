// What `UpdaterTestKit.exe --check-setup` makes of the processes it watched: which one installed,
// which one ZelquorInstaller followed, and which rules of the guide for setup programs
// (docs/setup-programs.md) the setup program broke. Plain data in, text out, so that every rule is
// tried on the host against recorded process trees.
#pragma once

#include <string>
#include <vector>

#include "tests/kit/program_file.h"

// One process of a run, as watched: times in milliseconds from the start of the run.
struct WatchedProcess {
  unsigned long id = 0;
  unsigned long parentId = 0;
  std::string image;  // the full path, or the file name alone when the path could not be read
  Subsystem subsystem = Subsystem::kUnknown;
  double startMs = 0;
  bool ended = false;  // false: still running when the watch ended
  double endMs = 0;
  unsigned long exitCode = 0;
  bool seenByJob = false;      // reported by the job's notifications (else found by polling)
  bool leftJob = false;        // a descendant that is not in the job
  bool closedByCheck = false;  // still running with a window after everything else had settled
};

// A box a process of the run showed, as the check read it before closing it.
struct SeenBox {
  std::string program;  // the file name of the process that showed it
  std::string title;
  std::string text;  // the texts of its controls, buttons left out
  bool closed = false;
};

// One run of ZelquorInstaller with everything it started; processes[0] is ZelquorInstaller.
struct RecordedRun {
  std::string currentFolder;  // where it was started from, as the report names it
  bool fromOwnFolder = false;
  // What makes the installation fail in this run ("product.msi swapped for ..."); empty: the
  // setup program's folder as it was given.
  std::string failure;
  std::vector<WatchedProcess> processes;
  std::vector<SeenBox> boxes;
  bool timedOut = false;         // ZelquorInstaller had to be ended
  unsigned long startError = 0;  // why ZelquorInstaller did not start: the system's error code
  // Processes the job named that had ended before the check could open them: what they were and
  // who started them is not known.
  unsigned unseen = 0;
  std::string installerName;  // the program that installs; empty: msiexec.exe, else the setup
  // Whether the machine changed as an installation changes it: a program-files folder, an
  // installed product. An installer that ran counts too.
  bool changedTheMachine = false;
};

// What a run comes to; indices into processes, -1 for none.
struct RunReading {
  int launcher = -1;
  int setup = -1;
  int followed = -1;   // the child ZelquorInstaller waited for after the setup program
  int installer = -1;  // the process whose code is the installation's
  std::vector<int> runningAtLauncherEnd;  // of the tree, ZelquorInstaller itself left out
};

RunReading ReadRun(const RecordedRun& run);

// A rule the run broke, with the guide's section and what to change.
struct Finding {
  std::string rule;     // the rule's short name
  std::string section;  // docs/setup-programs.md#...
  std::string what;     // what was seen, with the codes and programs of this run
  std::string mend;
};

// The rules each run broke; `runs` are the runs of one check. A rule that explains a lost result
// (what ZelquorInstaller followed, a stage that did not wait) comes before the lost result itself,
// and each mend is the one this setup program's tree calls for.
std::vector<Finding> BrokenRules(const std::vector<RecordedRun>& runs);

// Every rule's name, the same table BrokenRules goes through, in its order.
std::vector<std::string> RuleNames();

// Why a run showed nothing to judge, or "": ZelquorInstaller started no setup program
// (`launcherSigned`: the kit's ZelquorInstaller is a signed release's, which runs only a setup
// program signed as it is), or the setup program ended having started no installer and changed
// nothing the check can see. `setup` is the setup program as the check read it; `runs32Bit`: this
// Windows surely runs 32-bit programs (the kit is one), so that a 32-bit setupX64.exe that ran
// nothing is not put down to its bitness.
std::string NothingToJudge(const RecordedRun& run, bool launcherSigned, const ProgramFile& setup,
                           bool runs32Bit);

// For a run whose installation was made to fail: "" when it failed, else why the run shows nothing
// of a failure.
std::string FailureNotMade(const RecordedRun& run);

// The report of one run: what ZelquorInstaller ended with, what it followed, what installed, and
// every process watched.
std::string DescribeRun(const RecordedRun& run);

// "0", "1603 (0x643)", "3221225477 (0xC0000005)".
std::string CodeText(unsigned long code);
std::string FileNameOf(const std::string& image);
bool IsFailureCode(unsigned long code);
