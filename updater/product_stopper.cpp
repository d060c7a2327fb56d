#include "updater/product_stopper.h"

// Not built yet: the run calls both in their place, and they report success without acting.

win::BOOL CloseMainWindows(WindowsApi&, win::LPCWSTR) { return TRUE; }

win::BOOL TerminateProductProcesses(WindowsApi&, win::LPCWSTR) { return TRUE; }
