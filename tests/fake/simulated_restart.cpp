// The process token and the system restart of the simulated Windows: the shutdown privilege is
// enabled in the token before Windows takes a restart request. Member definitions of
// SimulatedWindows.
#include "tests/fake/simulated_windows.h"

using namespace win;

namespace {

constexpr LUID kShutdownPrivilege = {19, 0};

std::u16string Folded(LPCWSTR text) {
  std::u16string folded(text);
  for (char16_t& c : folded) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return folded;
}

}  // namespace

BOOL SimulatedWindows::OpenProcessToken(HANDLE process, DWORD access, HANDLE* token) {
  if (Record("OpenProcessToken")) return FALSE;
  tokenRights_.push_back(access);
  const SimProcess* owner = ProcessOf(process);
  if (owner == nullptr || token == nullptr) return FALSE;
  *token = NewHandle(Handle::Token(owner->id, access));
  return TRUE;
}

BOOL SimulatedWindows::LookupPrivilegeValueW(LPCWSTR systemName, LPCWSTR name, LUID* luid) {
  if (Record("LookupPrivilegeValueW")) return FALSE;
  if (name == nullptr || luid == nullptr) return FALSE;
  privilegeLookups_.push_back((systemName != nullptr ? u"remote:" : u"") + std::u16string(name));
  // Privilege names are compared without regard to letter case.
  if (Folded(name) != Folded(SE_SHUTDOWN_NAME)) return FALSE;
  *luid = kShutdownPrivilege;
  return TRUE;
}

BOOL SimulatedWindows::AdjustTokenPrivileges(HANDLE token, BOOL disableAll,
                                             TOKEN_PRIVILEGES* newState, DWORD bufferLength,
                                             TOKEN_PRIVILEGES* previousState, DWORD*) {
  if (Record("AdjustTokenPrivileges")) return FALSE;
  const Handle* found = FindHandle(token, Handle::Kind::kToken);
  if (found == nullptr || newState == nullptr) return FALSE;
  if (!(found->access & TOKEN_ADJUST_PRIVILEGES)) return FALSE;
  if (previousState != nullptr && bufferLength < sizeof(TOKEN_PRIVILEGES)) return FALSE;
  const LUID_AND_ATTRIBUTES& first = newState->Privileges[0];
  privilegeChanges_.push_back({disableAll, newState->PrivilegeCount, first.Luid, first.Attributes,
                               previousState != nullptr});
  const bool shutdown = newState->PrivilegeCount >= 1 &&
                        first.Luid.LowPart == kShutdownPrivilege.LowPart &&
                        first.Luid.HighPart == kShutdownPrivilege.HighPart;
  // A token that does not hold the privilege succeeds all the same (ERROR_NOT_ALL_ASSIGNED) and
  // stays as it was.
  if (!disableAll && shutdown && shutdownPrivilegeHeld_) {
    shutdownPrivilegeEnabled_ = (first.Attributes & SE_PRIVILEGE_ENABLED) != 0;
  }
  return TRUE;
}

BOOL SimulatedWindows::ExitWindowsEx(UINT flags, DWORD reason) {
  if (Record("ExitWindowsEx")) return FALSE;
  restartRequests_.push_back({flags, reason, shutdownPrivilegeEnabled_});
  return shutdownPrivilegeEnabled_ ? TRUE : FALSE;
}
