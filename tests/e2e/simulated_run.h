// Running a scenario against the simulated Windows.
#pragma once

#include "tests/e2e/scenario.h"

// Runs the scenario against the simulated Windows, as the given Windows would run it.
Outcome RunSimulated(const Scenario& scenario, Windows windows = Windows::k64BitBuild);
