// The scenarios that the test kit cannot run under Wine (tests/kit/: a link on the way to the
// backup folder, a program path longer than the shell starts), for real under Wine, each in a
// prefix of its own that the host lays out, checked against the simulation of the same scenario.
// The kit runs the rest of the table (wine.kit).
//
// On the host: the 64-bit test build under the host's 64-bit Wine. In the emulated machine the same
// program runs the 32-bit release programs, and the environment says where everything is:
//   ZELQUOR_WINE_WINDOWS        "wow64" or "win32" (default "win64", the host's)
//   ZELQUOR_WINE_PROGRAMS_DIR   the programs under test and their stand-ins
//   ZELQUOR_WINE_PROGRAMS64_DIR 64-bit stand-ins, for the 64-bit programs beside a 32-bit updater
//   ZELQUOR_WINE_TEMPLATE_DIR   the template prefix made by scripts/make_wine_prefix.sh
//   ZELQUOR_SCRIPTS_DIR         the repository's scripts folder
//   ZELQUOR_REAL_SETUPS_DIR     the real setup programs made by tests/e2e/setups/build_setups.sh
#include <cstdlib>

#include <gtest/gtest.h>

#include <iostream>
#include <stdexcept>
#include <string>

#include "tests/e2e/scenario.h"
#include "tests/e2e/simulated_run.h"
#include "tests/e2e/wine_run.h"

namespace {

std::string FromEnvironment(const char* name, const char* fallback) {
  const char* const value = std::getenv(name);
  return value != nullptr ? value : fallback;
}

// The build names the Windows test build's programs, the template prefix (made by the CTest
// fixture wine.prefix) and the scripts; the environment may name others.
WineSetup SetupFromEnvironment() {
  return {FromEnvironment("ZELQUOR_WINE_PROGRAMS_DIR", ZELQUOR_WINE_PROGRAMS),
          FromEnvironment("ZELQUOR_WINE_TEMPLATE_DIR", ZELQUOR_WINE_TEMPLATE),
          FromEnvironment("ZELQUOR_SCRIPTS_DIR", ZELQUOR_SCRIPTS),
          WindowsFromEnvironment(),
          FromEnvironment("ZELQUOR_WINE_PROGRAMS64_DIR", ""),
          FromEnvironment("ZELQUOR_REAL_SETUPS_DIR", ZELQUOR_REAL_SETUPS),
          ZELQUOR_SCREEN_WATCH};
}

class WineScenario : public testing::TestWithParam<ScenarioIn> {};

TEST_P(WineScenario, AgreesWithTheSimulation) {
  const ScenarioIn& run = GetParam();
  WineRunRecord record;
  const Outcome real = RunUnderWine(run.scenario, SetupFromEnvironment(), &record);
  std::cout << "The program under test ran for " << record.elapsedMs << " ms.\n";
  RecordProperty("program_ms", static_cast<int>(record.elapsedMs));
  // A run that went wrong where no one can look again (the emulated machine) explains itself.
  EXPECT_EQ(real, ExpectedIn(run.scenario, run.windows)) << FailureReport(record);
  // A Wine-only scenario has nothing to agree with.
  if (run.scenario.wineOnly != nullptr) return;
  EXPECT_EQ(real, RunSimulated(run.scenario, run.windows)) << "the simulation disagrees with Wine";
}

// The scenario whose installer is not a program, with its windows watched.
Scenario WatchedErrorBox() {
  for (Scenario scenario : AllScenarios()) {
    if (std::string(scenario.name) != "updater_installer_not_a_program") continue;
    scenario.watchWindows = true;
    return scenario;
  }
  throw std::runtime_error("no scenario with an installer that is not a program");
}

// The watch of a run's windows sees a window that appears: here the shell's error box for an
// installer it cannot start, which the starter dismisses after a moment.
TEST(WineWindowWatch, SeesTheShellsErrorBox) {
  WineRunRecord record;
  const Outcome real = RunUnderWine(WatchedErrorBox(), SetupFromEnvironment(), &record);
  EXPECT_EQ(real.errorBoxes, 1) << testing::PrintToString(real) << "\n" << FailureReport(record);
  EXPECT_EQ(real.windowsSeen.size(), 1u) << testing::PrintToString(real) << "\n"
                                         << FailureReport(record);
}

// A watch that misses the box (planted: it looks at a screen Wine does not draw on) fails the run,
// and the failure brings the watch's record, Wine's log and the folder with it.
TEST(WineWindowWatch, AMissedBoxFailsWithTheWatchsRecord) {
  WineSetup setup = SetupFromEnvironment();
  setup.watchAnotherScreen = true;
  try {
    const Outcome real = RunUnderWine(WatchedErrorBox(), setup);
    FAIL() << "a watch of another screen went unnoticed: " << testing::PrintToString(real);
  } catch (const std::runtime_error& error) {
    const std::string message = error.what();
    std::cout << "The planted fault's failure:\n" << message;
    EXPECT_NE(message.find("the watched screen saw no window of Wine's at all"), std::string::npos);
    // The watch's record: when it looked, how long, and that it saw nothing.
    EXPECT_NE(message.find("watching  display"), std::string::npos);
    EXPECT_NE(message.find("looked"), std::string::npos);
    EXPECT_NE(message.find(": 0 windows created"), std::string::npos);
    // Wine's logs, the program's and the desktop's, and what the runner and the folder held.
    EXPECT_NE(message.find("/wine.log)"), std::string::npos);
    EXPECT_NE(message.find("/wine-desktop.log)"), std::string::npos);
    EXPECT_NE(message.find("/result.txt):\n0\n1\n"), std::string::npos);
    EXPECT_NE(message.find("ZelquorUpdater.exe  "), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, WineScenario,
                         testing::ValuesIn(HostRunnerScenariosIn(WindowsFromEnvironment())),
                         [](const testing::TestParamInfo<ScenarioIn>& info) {
                           return std::string(info.param.scenario.name);
                         });

}  // namespace
