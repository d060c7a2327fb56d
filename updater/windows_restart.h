// Restarting Windows after an installation that needs it.
#pragma once

#include "common/windows_api.h"

// Enables the shutdown privilege in the program's own token and asks Windows to restart. Returns
// TRUE when Windows took the request (the restart then goes on without the program).
win::BOOL RestartWindows(WindowsApi& os);
