#include "updater/update_lock.h"

#include "updater/updater_names.h"
#include "updater/well_known_owners.h"

using namespace win;

bool UpdateLock::TakeUnlessHeld() {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!os_.ConvertStringSecurityDescriptorToSecurityDescriptorW(
          kUpdateLockSecurity, SDDL_REVISION_1, &descriptor, nullptr)) {
    return true;
  }
  SECURITY_ATTRIBUTES security = {sizeof(security), descriptor, FALSE};
  lock_ = os_.CreateMutexW(&security, TRUE, kUpdateLockName);
  // Read at once: the next call may change it.
  const DWORD made = os_.GetLastError();
  os_.LocalFree(descriptor);
  if (lock_ == nullptr) return true;
  if (made != ERROR_ALREADY_EXISTS) return true;  // made here, and held from its making

  // Someone else made it: another updater, or a program of the user's that took the name first.
  if (!MadeByAnAdministrator()) {
    Forget();
    return true;
  }
  switch (os_.WaitForSingleObject(lock_, 0)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:  // its holder crashed or was ended: the lock is ours now
      return true;
    case WAIT_TIMEOUT:
      Forget();
      return false;
    default:
      Forget();
      return true;
  }
}

bool UpdateLock::MadeByAnAdministrator() {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (os_.GetSecurityInfo(lock_, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                          nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  // Administrators own what an elevated updater makes; SYSTEM what one run by a service makes.
  const bool administrators =
      owner != nullptr && (os_.EqualSid(owner, const_cast<SID6*>(&kAdministrators)) ||
                           os_.EqualSid(owner, const_cast<SID6*>(&kSystem)));
  os_.LocalFree(descriptor);
  return administrators;
}

void UpdateLock::Release() {
  if (lock_ == nullptr) return;
  os_.ReleaseMutex(lock_);
  Forget();
}

void UpdateLock::Forget() {
  os_.CloseHandle(lock_);
  lock_ = nullptr;
}
