// Every scenario against the simulated Windows, in each Windows it runs in: the 64-bit build, and
// the 32-bit programs on 64-bit (WOW64) and on 32-bit Windows. The scenarios with real setup
// programs are skipped, saying why. Each scenario's signed view, against a signed release's
// programs, must give the very outcome the scenario expects: that is what lets the kit shipped in
// a signed release run the table.
#include <gtest/gtest.h>

#include "tests/e2e/scenario.h"
#include "tests/e2e/signed_view.h"
#include "tests/e2e/simulated_run.h"

namespace {

class SimulatedScenario : public testing::TestWithParam<ScenarioIn> {};

TEST_P(SimulatedScenario, GivesTheExpectedOutcome) {
  const ScenarioIn& run = GetParam();
  if (run.scenario.wineOnly != nullptr)
    GTEST_SKIP() << "only under Wine: " << run.scenario.wineOnly;
  EXPECT_EQ(RunSimulated(run.scenario, run.windows), ExpectedIn(run.scenario, run.windows));
}

class SimulatedSignedView : public testing::TestWithParam<ScenarioIn> {};

TEST_P(SimulatedSignedView, GivesTheScenariosOutcome) {
  const ScenarioIn& run = GetParam();
  const SignedView view = SignedViewOf(run.scenario);
  if (!view.scenario) GTEST_SKIP() << "no signed view: " << view.whyNone;
  if (run.scenario.wineOnly != nullptr)
    GTEST_SKIP() << "only under Wine: " << run.scenario.wineOnly;
  EXPECT_EQ(RunSimulated(*view.scenario, run.windows), ExpectedIn(run.scenario, run.windows));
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

INSTANTIATE_TEST_SUITE_P(SignedView, SimulatedSignedView,
                         testing::ValuesIn(ScenariosIn(Windows::k64BitBuild)), NameOf);
INSTANTIATE_TEST_SUITE_P(SignedViewWow64, SimulatedSignedView,
                         testing::ValuesIn(ScenariosIn(Windows::kWow64)), NameOf);
INSTANTIATE_TEST_SUITE_P(SignedViewWin32, SimulatedSignedView,
                         testing::ValuesIn(ScenariosIn(Windows::k32Bit)), NameOf);

}  // namespace
