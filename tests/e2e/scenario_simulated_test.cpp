// Every scenario against the simulated Windows, in each Windows it runs in: the 64-bit build, and
// the 32-bit programs on 64-bit (WOW64) and on 32-bit Windows. The scenarios with real setup
// programs are skipped, saying why.
#include <gtest/gtest.h>

#include "tests/e2e/scenario.h"
#include "tests/e2e/simulated_run.h"

namespace {

class SimulatedScenario : public testing::TestWithParam<ScenarioIn> {};

TEST_P(SimulatedScenario, GivesTheExpectedOutcome) {
  const ScenarioIn& run = GetParam();
  if (run.scenario.wineOnly != nullptr)
    GTEST_SKIP() << "only under Wine: " << run.scenario.wineOnly;
  EXPECT_EQ(RunSimulated(run.scenario, run.windows), ExpectedIn(run.scenario, run.windows));
}

std::string NameOf(const testing::TestParamInfo<ScenarioIn>& info) {
  return info.param.scenario.name;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, SimulatedScenario,
                         testing::ValuesIn(ScenariosIn(Windows::k64BitBuild)), NameOf);
INSTANTIATE_TEST_SUITE_P(Wow64, SimulatedScenario, testing::ValuesIn(ScenariosIn(Windows::kWow64)),
                         NameOf);
INSTANTIATE_TEST_SUITE_P(Win32, SimulatedScenario, testing::ValuesIn(ScenariosIn(Windows::k32Bit)),
                         NameOf);

}  // namespace
