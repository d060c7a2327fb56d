// Making the running product let go of its files before the installer replaces them.
#pragma once

#include "common/windows_api.h"

// Asks the product's main windows (top-level windows of class `className`) to close.
win::BOOL CloseMainWindows(WindowsApi& os, win::LPCWSTR className);

// Ends every process that has loaded a module whose file name contains `tag`, except the updater.
win::BOOL TerminateProductProcesses(WindowsApi& os, win::LPCWSTR tag);
