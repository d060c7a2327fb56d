// Running a scenario against the simulated Windows.
#pragma once

#include "tests/e2e/scenario.h"

Outcome RunSimulated(const Scenario& scenario);
