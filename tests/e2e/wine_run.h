// Running a scenario for real: the 64-bit programs and stand-ins under Wine.
#pragma once

#include <string>

#include "tests/e2e/scenario.h"

struct WineSetup {
  std::string programs;        // folder of the Windows test build's programs and stand-ins
  std::string templatePrefix;  // folder made by scripts/make_wine_prefix.sh
  std::string scripts;         // the repository's scripts folder
};

// Runs the scenario in a folder and prefix of its own, ends every process it started (the prefix's
// wineserver) and removes the folder unless ZELQUOR_KEEP_WINE_RUNS is set.
Outcome RunUnderWine(const Scenario& scenario, const WineSetup& setup);
