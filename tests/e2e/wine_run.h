// Running a scenario for real: the programs and stand-ins under Wine. On the host these are the
// 64-bit test build's; in the emulated machine the 32-bit release programs with 32-bit stand-ins,
// and 64-bit stand-ins for the 64-bit programs that 64-bit Windows runs beside them.
#pragma once

#include <string>

#include "tests/e2e/scenario.h"

struct WineSetup {
  std::string programs;        // folder of the programs under test and their stand-ins
  std::string templatePrefix;  // folder made by scripts/make_wine_prefix.sh
  std::string scripts;         // the repository's scripts folder
  Windows windows = Windows::k64BitBuild;
  std::string programs64 = "";   // folder of 64-bit stand-ins, when not `programs`
  std::string realSetups = "";   // folder made by tests/e2e/setups/build_setups.sh
  std::string screenWatch = "";  // tests/e2e/screen_watch, for the scenarios that watch windows
  // A fault planted in the runner, to show what a missed window looks like: the watch looks at a
  // screen of its own instead of the one Wine draws on.
  bool watchAnotherScreen = false;
};

// What a run leaves besides its outcome, for the reader of a failure: how long the program under
// test ran, what the runner reported, what Wine printed, what the watch of windows recorded (when
// windows were watched), and all of it with what was left in the scenario's folder as every Wine
// test prints it (scripts/wine_run_report.sh).
struct WineRunRecord {
  unsigned elapsedMs = 0;
  std::string result;
  std::string wineLog;
  std::string watch;
  std::string report;
};

// The record for a failure's message: how long the program ran, and the report.
std::string FailureReport(const WineRunRecord& record);

// Runs the scenario in a folder and prefix of its own, ends every process it started (the prefix's
// wineserver) and removes the folder unless ZELQUOR_KEEP_WINE_RUNS is set. `record`, when given,
// receives what the run left besides its outcome. A run that gives no outcome (the program under
// test did not report, or the watched screen never showed Wine's windows) throws, with the whole
// record in its message.
Outcome RunUnderWine(const Scenario& scenario, const WineSetup& setup,
                     WineRunRecord* record = nullptr);
