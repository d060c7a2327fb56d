// Every scenario for real under Wine, checked against the simulation of the same scenario.
#include <cstdlib>

#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/scenario.h"
#include "tests/e2e/simulated_run.h"
#include "tests/e2e/wine_run.h"

namespace {

class WineScenario : public testing::TestWithParam<Scenario> {};

TEST_P(WineScenario, AgreesWithTheSimulation) {
  // The build names the Windows test build's programs, the template prefix (made by the CTest
  // fixture wine.prefix) and the scripts. ZELQUOR_WINE_PROGRAMS_DIR runs other copies of the
  // programs, such as signed ones.
  const char* const programs = std::getenv("ZELQUOR_WINE_PROGRAMS_DIR");
  const WineSetup setup{programs != nullptr ? programs : ZELQUOR_WINE_PROGRAMS,
                        ZELQUOR_WINE_TEMPLATE, ZELQUOR_SCRIPTS};
  const Outcome simulated = RunSimulated(GetParam());
  const Outcome real = RunUnderWine(GetParam(), setup);
  EXPECT_EQ(real, GetParam().expected);
  EXPECT_EQ(real, simulated) << "the simulation disagrees with Wine";
}

// The watch of a run's windows sees a window that appears: here the shell's error box for an
// installer it cannot start, which the starter dismisses after a moment.
TEST(WineWindowWatch, SeesTheShellsErrorBox) {
  const WineSetup setup{ZELQUOR_WINE_PROGRAMS, ZELQUOR_WINE_TEMPLATE, ZELQUOR_SCRIPTS};
  for (Scenario scenario : AllScenarios()) {
    if (std::string(scenario.name) != "updater_installer_not_a_program") continue;
    scenario.watchWindows = true;
    const Outcome real = RunUnderWine(scenario, setup);
    EXPECT_EQ(real.errorBoxes, 1);
    EXPECT_EQ(real.windowsSeen.size(), 1u);
    return;
  }
  FAIL() << "no scenario with an installer that is not a program";
}

INSTANTIATE_TEST_SUITE_P(Scenarios, WineScenario, testing::ValuesIn(AllScenarios()),
                         [](const testing::TestParamInfo<Scenario>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
