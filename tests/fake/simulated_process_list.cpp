// The simulated Windows: the process list, the modules each process has loaded, and ending
// processes from outside.
#include <algorithm>
#include <cstdint>

#include "common/text.h"
#include "tests/fake/simulated_windows.h"

using namespace win;

namespace {

// Module handles: a process's executable first, then its libraries, one step apart.
constexpr std::uintptr_t kFirstModule = 0x400000;
constexpr std::uintptr_t kModuleStep = 0x10000;

HMODULE ModuleHandle(std::size_t index) {
  return reinterpret_cast<HMODULE>(kFirstModule + index * kModuleStep);
}

// The path of a process's module, or null for a handle that names none of its modules. A null
// module is the executable, as on Windows.
const std::u16string* ModulePath(const SimProcess& process, HMODULE module) {
  if (module == nullptr) return &process.imagePath;
  const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(module) - kFirstModule;
  const std::size_t index = offset / kModuleStep;
  if (offset % kModuleStep != 0 || index > process.program.libraries.size()) return nullptr;
  return index == 0 ? &process.imagePath : &process.program.libraries[index - 1];
}

}  // namespace

const SimProcess* SimulatedWindows::FindProcess(DWORD id) const {
  for (const SimProcess& process : processes_) {
    if (process.id == id) return &process;
  }
  return nullptr;
}

SimProcess* SimulatedWindows::ProcessWithRights(HANDLE handle, DWORD rights) {
  if (handle == GetCurrentProcess()) return ProcessById(currentProcessId_);
  Handle* found = FindHandle(handle, Handle::Kind::kProcess);
  if (found == nullptr || (found->access & rights) != rights) return nullptr;
  return ProcessById(found->processId);
}

void SimulatedWindows::PathStripPathW(LPWSTR path) {
  Record("PathStripPathW");
  // The last element; a backslash at the very end stays with it.
  std::size_t length = TextLength(path);
  std::size_t end = length;
  if (end > 0 && path[end - 1] == u'\\') --end;
  std::size_t start = end;
  while (start > 0 && path[start - 1] != u'\\') --start;
  if (start == 0) return;
  std::copy(path + start, path + length + 1, path);
}

BOOL SimulatedWindows::EnumProcesses(DWORD* processIds, DWORD size, DWORD* bytesReturned) {
  if (Record("EnumProcesses")) return FALSE;
  std::vector<DWORD> listed;
  for (const SimProcess& process : processes_) {
    if (process.running) listed.push_back(process.id);
  }
  // A list longer than the buffer is cut to what fits, with nothing to say so but the count.
  const std::size_t count = std::min<std::size_t>(listed.size(), size / sizeof(DWORD));
  std::copy(listed.begin(), listed.begin() + count, processIds);
  *bytesReturned = static_cast<DWORD>(count * sizeof(DWORD));
  for (std::size_t i = 0; i < count; ++i) {
    SimProcess* process = ProcessById(listed[i]);
    if (process->program.vanishesAfterListing && process->running) {
      process->endCode = 0;
      Finish(*process);
    }
  }
  return TRUE;
}

BOOL SimulatedWindows::EnumProcessModules(HANDLE handle, HMODULE* modules, DWORD size,
                                          DWORD* bytesNeeded) {
  if (Record("EnumProcessModules")) return FALSE;
  const SimProcess* process =
      ProcessWithRights(handle, PROCESS_QUERY_INFORMATION | PROCESS_VM_READ);
  if (process == nullptr || !process->running) return FALSE;
  // ERROR_PARTIAL_COPY: a 32-bit caller cannot read a 64-bit process's list.
  if (process->program.is64Bit && wow64_ == SimWow64::kYes) return FALSE;
  const std::size_t total = 1 + process->program.libraries.size();
  const std::size_t fits = std::min<std::size_t>(total, size / sizeof(HMODULE));
  for (std::size_t i = 0; i < fits; ++i) modules[i] = ModuleHandle(i);
  *bytesNeeded = static_cast<DWORD>(total * sizeof(HMODULE));
  return TRUE;
}

DWORD SimulatedWindows::GetModuleFileNameExW(HANDLE handle, HMODULE module, LPWSTR fileName,
                                             DWORD size) {
  if (Record("GetModuleFileNameExW")) return 0;
  const SimProcess* process =
      ProcessWithRights(handle, PROCESS_QUERY_INFORMATION | PROCESS_VM_READ);
  if (process == nullptr || !process->running) return 0;
  const std::u16string* path = ModulePath(*process, module);
  if (path == nullptr) {
    ++unknownModulesAsked_;
    return 0;
  }
  // A path that does not fit is a failure, as the layer reports it.
  if (!CopyWhole(fileName, size, path->c_str())) return 0;
  return static_cast<DWORD>(path->size());
}

BOOL SimulatedWindows::TerminateProcess(HANDLE handle, UINT exitCode) {
  if (Record("TerminateProcess")) return FALSE;
  SimProcess* process = ProcessWithRights(handle, PROCESS_TERMINATE);
  // Windows refuses to end a process that is ending already (ERROR_ACCESS_DENIED).
  if (process == nullptr || !process->running || process->terminated ||
      process->program.terminationFails) {
    return FALSE;
  }
  events_.push_back({SimEventKind::kTermination, process->id, clock_});
  process->terminated = true;
  process->codeToRun = false;  // a program of ours that is ended never runs
  // Ending takes the time the world gives; it may be over by then.
  const std::uint64_t end = Later(process->program.terminationDelayMs);
  if (end < process->endsAt) {
    process->endsAt = end;
    process->endCode = exitCode;
  }
  if (process->endsAt <= clock_) Finish(*process);
  return TRUE;
}

BOOL SimulatedWindows::QueryFullProcessImageNameW(HANDLE handle, DWORD flags, LPWSTR exeName,
                                                  DWORD* size) {
  if (Record("QueryFullProcessImageNameW")) return FALSE;
  SimProcess* process = ProcessWithRights(handle, PROCESS_QUERY_LIMITED_INFORMATION);
  if (process == nullptr) process = ProcessWithRights(handle, PROCESS_QUERY_INFORMATION);
  // Only the Win32 form of the path (flags 0) is simulated.
  if (process == nullptr || flags != 0) return FALSE;
  // ERROR_INSUFFICIENT_BUFFER: the path and its NUL must fit.
  if (!CopyWhole(exeName, *size, process->imagePath.c_str())) return FALSE;
  *size = static_cast<DWORD>(process->imagePath.size());
  return TRUE;
}
