// Making the running product let go of its files before the installer replaces them.
#pragma once

#include "common/windows_api.h"

// The processes whose windows were asked to close, held open so that their end can be waited
// for: a process id alone could be handed to another process once its own has ended.
class ClosedProcesses {
 public:
  // More than enough for the product's main windows; a process past it is not waited for, and is
  // ended by the termination pass if it holds a product module.
  static constexpr int kMost = 64;

  explicit ClosedProcesses(WindowsApi& os) : os_(os) {}
  ClosedProcesses(const ClosedProcesses&) = delete;
  ClosedProcesses& operator=(const ClosedProcesses&) = delete;
  ~ClosedProcesses();

  // Opens the process that owns `window` to wait for it, unless it is already held. Returns the
  // handle held for it, null when it could not be opened or the list is full.
  win::HANDLE Add(win::HWND window);
  // A window whose thread stopped answering: later passes send it nothing, and its process is
  // left to the termination pass.
  void GiveUp(win::HWND window);
  bool IsGivenUp(win::HWND window) const;
  // Waits for the processes held to end on their own, for at most `boundMs` in all, and returns
  // once the last has ended or the bound has passed.
  void WaitForTheirEnd(win::DWORD boundMs);

 private:
  struct Held {
    win::DWORD id;
    win::HANDLE process;
  };
  WindowsApi& os_;
  Held held_[kMost] = {};
  int count_ = 0;
  win::HWND givenUp_[kMost] = {};
  int givenUpCount_ = 0;
};

// Asks the product's main windows to close: while a top-level window of class `className` exists
// (letter case ignored, as Windows finds classes), sends WM_CLOSE to every top-level window whose
// class contains `className` (letter case counts), at most three passes. The processes of the
// windows sent WM_CLOSE are added to `closed`. Each window is waited for until it has handled the
// message, however long that takes while its thread answers (the person may be at the product's
// own "Save changes?" box), or until its process ends; a window whose thread stops answering for
// Windows' hung-window time is given up and sent nothing more. Returns FALSE only when the
// windows cannot be listed.
win::BOOL CloseMainWindows(WindowsApi& os, win::LPCWSTR className, ClosedProcesses* closed);

// What CloseMatchingWindowProc is given with each window.
struct WindowCloseRequest {
  WindowsApi& os;
  win::LPCWSTR className;
  ClosedProcesses* closed;
};

// The window enumeration's callback: sends `window` WM_CLOSE and waits as CloseMainWindows says,
// when its class contains the class name of the WindowCloseRequest that `request` points to and
// it has not been given up, having first added its process to the request's closed processes.
// Always returns TRUE, so that the enumeration goes on.
win::BOOL ZQ_CALLBACK CloseMatchingWindowProc(win::HWND window, win::LPARAM request);

// How long the processes of the closed windows get, in all, to end on their own before the
// termination pass: what Windows gives a program at sign-out and restart (a program that returns
// from WM_ENDSESSION, or has no visible window left, is ended after 5 seconds).
inline constexpr win::DWORD kProductExitMs = 5000;

// How often the wait for a window's answer looks whether its thread has stopped answering.
inline constexpr win::DWORD kAnswerLookMs = 100;

// Ends every process that has loaded a module whose file name contains `tag` (letter case counts)
// and differs from the updater's own file name, and waits up to 5 seconds for each to end. The
// pass is made again with a new process list while the last one ended a process, at most three
// passes: a watchdog of the product may start it again as it is ended. A
// process whose module list cannot be read (a 64-bit process seen from the 32-bit updater) is
// judged by its executable's file name instead. Every process is examined whatever happened to
// the ones before it; returns FALSE when anything failed on the way (the own name, read from a
// path of any length Windows allows, or the process list could not be read, a module list or
// executable name could not be read, a process did not end), TRUE otherwise. Processes that
// cannot be opened are passed over.
win::BOOL TerminateProductProcesses(WindowsApi& os, win::LPCWSTR tag);

// Stops the running product, as the update run does before it backs up and installs: asks its
// main windows to close, waits up to kProductExitMs in all for the processes of the windows it
// asked to end on their own (a product saves the user's settings and documents as it exits; the
// wait ends as soon as the last of them has ended), then ends every process that holds a product
// module. Best effort: nothing it meets stops it.
void StopProduct(WindowsApi& os, win::LPCWSTR className, win::LPCWSTR tag);
