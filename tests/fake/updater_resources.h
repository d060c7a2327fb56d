// ZelquorUpdater's resources as the tests know them: the restart prompt's template written out
// control by control, the banner's size and the icon. The real program's
// compiled resources are checked against this same table (tests/pe), so the simulated dialog is
// the one Windows shows.
#pragma once

#include "tests/fake/simulated_windows.h"

constexpr int kRestartPromptId = 129;
constexpr int kBannerId = 130;
constexpr int kProgramIconId = 128;
constexpr int kBannerWidth = 500;
constexpr int kBannerHeight = 70;
constexpr int kBannerBitsPerPixel = 24;

SimDialogTemplate RestartPromptTemplate();

// Adds the updater's dialog, bitmap and icon to the program's resources in `os`.
void AddUpdaterResources(SimulatedWindows& os);
