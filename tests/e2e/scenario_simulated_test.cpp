// Every scenario against the simulated Windows.
#include <gtest/gtest.h>

#include "tests/e2e/scenario.h"
#include "tests/e2e/simulated_run.h"

namespace {

class SimulatedScenario : public testing::TestWithParam<Scenario> {};

TEST_P(SimulatedScenario, GivesTheExpectedOutcome) {
  EXPECT_EQ(RunSimulated(GetParam()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, SimulatedScenario, testing::ValuesIn(AllScenarios()),
                         [](const testing::TestParamInfo<Scenario>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
