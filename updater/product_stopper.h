// Making the running product let go of its files before the installer replaces them.
#pragma once

#include "common/windows_api.h"

// Asks the product's main windows to close: while a top-level window of class `className` exists
// (letter case ignored, as Windows finds classes), sends WM_CLOSE to every top-level window whose
// class contains `className` (letter case counts), at most three passes. Returns FALSE only when
// the windows cannot be listed.
win::BOOL CloseMainWindows(WindowsApi& os, win::LPCWSTR className);

// What CloseMatchingWindowProc is given with each window.
struct WindowCloseRequest {
  WindowsApi& os;
  win::LPCWSTR className;
};

// The window enumeration's callback: sends `window` WM_CLOSE, synchronously and without a time
// limit, when its class contains the class name of the WindowCloseRequest that `request` points
// to. Always returns TRUE, so that the enumeration goes on.
win::BOOL ZQ_CALLBACK CloseMatchingWindowProc(win::HWND window, win::LPARAM request);

// Ends every process that has loaded a module whose file name contains `tag` (letter case counts)
// and differs from the updater's own file name, and waits up to 5 seconds for each to end. A
// process whose module list cannot be read (a 64-bit process seen from the 32-bit updater) is
// judged by its executable's file name instead. Every process is examined whatever happened to
// the ones before it; returns FALSE when anything failed on the way (the own name, read from a
// path of any length Windows allows, or the process list could not be read, a module list or
// executable name could not be read, a process did not end), TRUE otherwise. Processes that
// cannot be opened are passed over.
win::BOOL TerminateProductProcesses(WindowsApi& os, win::LPCWSTR tag);
