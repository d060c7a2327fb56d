// One scenario of the table run by the test kit on the Windows it runs on, in a folder of its own.
#pragma once

#include <filesystem>
#include <string>

#include "tests/e2e/scenario.h"

struct KitPlaces {
  std::filesystem::path underTest;   // the programs under test: beside the kit
  std::filesystem::path standIns;    // the runner and the stand-ins, of the kit's own bitness
  std::filesystem::path standIns64;  // 64-bit stand-ins, for 64-bit programs on 64-bit Windows
  // The real setup programs and payload listings, and in x86\ their 32-bit set; empty: none. The
  // copies of kit\signed hold the 32-bit set in x86\ too.
  std::filesystem::path realSetups;
  // A signed release's programs under test, and under it a folder for each signature ("maker",
  // "other", "untrusted", "tampered") with copies of the stand-ins, launcher and setups so signed;
  // empty: none. `rootTrusted`: the roots the kit was given are trusted roots of the machine for
  // the run.
  std::filesystem::path signedPrograms;
  bool rootTrusted = false;
  // The programs under test are a signed release's own (kit\signed-release): every scenario runs
  // as its signed view against them, and one of them placed unsigned is its copy without the
  // signature, in signedPrograms\unsigned.
  bool signedRelease = false;
  std::filesystem::path runs;     // the scenarios' folders go under it
  std::filesystem::path appData;  // the user's roaming application-data folder
  bool windowWatchWorks = false;  // WindowWatchSeesAWindow()
  bool restartAllowed = false;    // scenarios that restart Windows run, last
  unsigned timeScale = 1;         // every wait this many times as long, on a slow machine
  bool keep = false;              // leave each scenario's folder for a look afterwards
};

struct KitResult {
  bool passed = false;
  std::string details;  // what went wrong, for the report
  std::string codes;    // the exit codes the run saw, for the report; "" when it saw none
  unsigned elapsedMs = 0;
};

KitResult RunScenarioHere(const Scenario& scenario, Windows windows, const KitPlaces& places);
