// The simulated Windows: named mutexes that every program of the machine shares.
#include "tests/fake/simulated_windows.h"

using namespace win;

namespace {

constexpr DWORD kDenied = 5;      // ERROR_ACCESS_DENIED
constexpr DWORD kNotOwner = 288;  // ERROR_NOT_OWNER

// The owner a descriptor written as text names ("O:BA", "O:SY"); without one, the maker's
// default, which for an elevated administrator's program is the Administrators group.
SimOwner OwnerNamedIn(const std::u16string& text) {
  if (text.rfind(u"O:SY", 0) == 0) return SimOwner::kSystem;
  if (text.rfind(u"O:BA", 0) == 0 || text.rfind(u"O:", 0) != 0) return SimOwner::kAdministrators;
  return SimOwner::kUser;
}

}  // namespace

void SimulatedWindows::AddMutex(const std::u16string& name, SimOwner owner, DWORD holderId,
                                bool admitsAdministrators) {
  mutexes_[name] = {owner, u"", holderId, admitsAdministrators, 1};
}

const SimulatedWindows::SimMutex* SimulatedWindows::FindMutex(const std::u16string& name) const {
  const auto found = mutexes_.find(name);
  return found != mutexes_.end() ? &found->second : nullptr;
}

BOOL SimulatedWindows::ConvertStringSecurityDescriptorToSecurityDescriptorW(
    LPCWSTR text, DWORD revision, PSECURITY_DESCRIPTOR* descriptor, DWORD* size) {
  if (Record("ConvertStringSecurityDescriptorToSecurityDescriptorW")) return FALSE;
  if (text == nullptr || revision != SDDL_REVISION_1 || descriptor == nullptr) return FALSE;
  auto made = std::make_unique<std::u16string>(text);
  *descriptor = made.get();
  if (size != nullptr) *size = static_cast<DWORD>(made->size());
  textDescriptors_[reinterpret_cast<std::uintptr_t>(made.get())] = std::move(made);
  return TRUE;
}

HANDLE SimulatedWindows::CreateMutexW(SECURITY_ATTRIBUTES* security, BOOL initialOwner,
                                      LPCWSTR name) {
  if (Record("CreateMutexW")) {
    lastError_ = kDenied;
    return nullptr;
  }
  const std::u16string key = name != nullptr ? name : u"";
  auto found = mutexes_.find(key);
  if (found != mutexes_.end()) {
    // Opened as it is: the caller's descriptor and initial ownership are not used.
    if (!found->second.admitsAdministrators) {
      lastError_ = kDenied;
      return nullptr;
    }
    ++found->second.handles;
    lastError_ = ERROR_ALREADY_EXISTS;
    return NewHandle({Handle::Kind::kMutex, currentProcessId_, {}, 0, 0, key});
  }
  if (mutexCreationRefused_) {
    lastError_ = kDenied;
    return nullptr;
  }
  std::u16string text;
  if (security != nullptr && security->lpSecurityDescriptor != nullptr) {
    const auto descriptor =
        textDescriptors_.find(reinterpret_cast<std::uintptr_t>(security->lpSecurityDescriptor));
    if (descriptor == textDescriptors_.end()) {
      lastError_ = 1338;  // ERROR_INVALID_SECURITY_DESCR
      return nullptr;
    }
    text = *descriptor->second;
  }
  mutexes_[key] = {OwnerNamedIn(text), text, initialOwner ? currentProcessId_ : 0, true, 1};
  lastError_ = ERROR_SUCCESS;
  return NewHandle({Handle::Kind::kMutex, currentProcessId_, {}, 0, 0, key});
}

BOOL SimulatedWindows::ReleaseMutex(HANDLE handle) {
  if (Record("ReleaseMutex")) return FALSE;
  const Handle* found = FindHandle(handle, Handle::Kind::kMutex);
  if (found == nullptr) return FALSE;
  SimMutex& mutex = mutexes_.at(found->path);
  if (mutex.holderId != currentProcessId_) {
    lastError_ = kNotOwner;
    return FALSE;
  }
  mutex.holderId = 0;
  return TRUE;
}

DWORD SimulatedWindows::WaitForMutex(Handle& handle, DWORD milliseconds) {
  SimMutex& mutex = mutexes_.at(handle.path);
  const SimProcess* holder = mutex.holderId != 0 ? ProcessById(mutex.holderId) : nullptr;
  if (mutex.holderId == 0 || mutex.holderId == currentProcessId_) {
    mutex.holderId = currentProcessId_;
    return WAIT_OBJECT_0;
  }
  if (holder == nullptr || !holder->running) {
    mutex.holderId = currentProcessId_;
    return WAIT_ABANDONED;
  }
  // Nothing in this world lets go of a mutex while another program waits for it.
  if (milliseconds == INFINITE) throw RunDoesNotEnd{};
  MoveClockTo(Later(milliseconds));
  return WAIT_TIMEOUT;
}

void SimulatedWindows::CloseMutexHandle(const Handle& handle) {
  const auto found = mutexes_.find(handle.path);
  if (found == mutexes_.end()) return;
  if (--found->second.handles == 0) mutexes_.erase(found);
}

void SimulatedWindows::CloseMutexHandlesOf(DWORD id) {
  for (auto handle = handles_.begin(); handle != handles_.end();) {
    if (handle->second.kind == Handle::Kind::kMutex && handle->second.processId == id) {
      CloseMutexHandle(handle->second);
      handle = handles_.erase(handle);
    } else {
      ++handle;
    }
  }
}
