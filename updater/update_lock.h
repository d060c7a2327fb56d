// One update at a time on the machine: a second updater started while one runs (the person
// starts the download twice, the product's own check starts one meanwhile) must not end the first
// one's installer in its stopping pass, nor install beside it, nor let the first one's restart
// prompt restart Windows in the middle of its installation.
#pragma once

#include "common/windows_api.h"

class UpdateLock {
 public:
  explicit UpdateLock(WindowsApi& os) : os_(os) {}
  UpdateLock(const UpdateLock&) = delete;
  UpdateLock& operator=(const UpdateLock&) = delete;

  // Takes the machine's lock, a mutex in the global namespace that only Administrators and
  // SYSTEM may open, or takes over one whose holder ended without letting go. Returns false only
  // when another update run holds it. A lock that cannot count (it cannot be made or opened, its
  // owner cannot be read, or is neither Administrators nor SYSTEM: a program of the user's took
  // the name first) is not held, and true comes back: the run goes on as it would without a lock.
  bool TakeUnlessHeld();

  // Lets go of the lock, if it was taken. The run calls it before it ends: a lock left to the
  // process's end would be abandoned, not let go of.
  void Release();

 private:
  // Whether the mutex behind `lock_` was made by an administrator's program.
  bool MadeByAnAdministrator();
  // Closes the handle, whatever became of it.
  void Forget();

  WindowsApi& os_;
  win::HANDLE lock_ = nullptr;
};
