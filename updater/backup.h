// The copy of the user's data made before the installer runs.
#pragma once

#include "common/windows_api.h"

// Copies the contents of `dataFolder` into the backup folder under the temporary folder.
void BackUpUserData(WindowsApi& os, win::LPCWSTR dataFolder);
