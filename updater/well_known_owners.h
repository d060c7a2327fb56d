// The owners whose objects the updater trusts as an administrator's, as Windows lays out their
// security identifiers.
#pragma once

#include "common/win_types.h"

// The Administrators group (S-1-5-32-544), which owns what an elevated program makes.
inline constexpr win::SID6 kAdministrators = {1, 2, {{0, 0, 0, 0, 0, 5}}, {32, 544}};
// SYSTEM (S-1-5-18).
inline constexpr win::SID6 kSystem = {1, 1, {{0, 0, 0, 0, 0, 5}}, {18}};
// TrustedInstaller (S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464).
inline constexpr win::SID6 kTrustedInstaller = {
    1, 6, {{0, 0, 0, 0, 0, 5}}, {80, 956008885, 3418522649, 1831038044, 1853292631, 2271478464}};
