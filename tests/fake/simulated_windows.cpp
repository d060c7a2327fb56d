#include "tests/fake/simulated_windows.h"

#include <algorithm>
#include <utility>

#include "common/text.h"
#include "tests/fake/test_text.h"

using namespace win;

namespace {

// Stand-ins for what Windows hands out; only their identity matters.
HMODULE const kKernel32 = reinterpret_cast<HMODULE>(std::uintptr_t{0x7000});
LPITEMIDLIST const kAppDataList = reinterpret_cast<LPITEMIDLIST>(std::uintptr_t{0x7100});
void SimulatedIsWow64Process() {}

}  // namespace

SimulatedWindows::SimulatedWindows(std::u16string modulePath, std::u16string commandLine) {
  processes_.push_back({4, 0, u"System", u"", {}, true, STILL_ACTIVE});
  processes_.push_back(
      {kOwnProcessId, 4, std::move(modulePath), std::move(commandLine), {}, true, STILL_ACTIVE});
  processes_.front().program.cannotBeOpened = true;  // as on Windows, programs cannot open System
  const std::u16string& own = processes_.back().imagePath;
  processes_.back().currentFolder = own.substr(0, own.rfind(u'\\'));
  for (SimProcess& process : processes_) {
    process.createdAt = clock_ - clock_ % kTick;
    process.endsAt = kNever;
  }
}

void SimulatedWindows::AddFile(const std::u16string& path) { files_[FoldCase(path)] = File{}; }

void SimulatedWindows::AddFolder(const std::u16string& path) {
  File folder;
  folder.folder = true;
  files_[FoldCase(path)] = folder;
}

void SimulatedWindows::AddProgram(const std::u16string& path, const SimProgram& program) {
  File file;
  file.program = true;
  file.behaviour = program;
  files_[FoldCase(path)] = file;
}

DWORD SimulatedWindows::AddRunningProcess(const std::u16string& imagePath, DWORD parentId,
                                          const SimProgram& program) {
  return StartProcess(imagePath, program, parentId, true);
}

void SimulatedWindows::SetCurrentFolder(const std::u16string& path) {
  ProcessById(kOwnProcessId)->currentFolder = path;
}

bool SimulatedWindows::Called(const std::string& name) const {
  return std::find(calls_.begin(), calls_.end(), name) != calls_.end();
}

std::vector<std::u16string> SimulatedWindows::Started() const {
  std::vector<std::u16string> started;
  for (const SimProcess& process : processes_) {
    if (process.id >= 1000) started.push_back(process.imagePath);
  }
  return started;
}

const SimProcess* SimulatedWindows::FindProcess(const std::u16string& imagePath) const {
  for (const SimProcess& process : processes_) {
    if (FoldCase(process.imagePath) == FoldCase(imagePath)) return &process;
  }
  return nullptr;
}

HANDLE SimulatedWindows::NewHandle(Handle handle) {
  const std::uintptr_t value = nextHandle_;
  nextHandle_ += 4;
  handles_[value] = std::move(handle);
  return reinterpret_cast<HANDLE>(value);
}

SimulatedWindows::Handle* SimulatedWindows::FindHandle(HANDLE handle, Handle::Kind kind) {
  auto found = handles_.find(reinterpret_cast<std::uintptr_t>(handle));
  if (found == handles_.end() || found->second.kind != kind) return nullptr;
  return &found->second;
}

// The newest process with the id: an id may have been handed out again.
SimProcess* SimulatedWindows::ProcessById(DWORD id) {
  for (auto process = processes_.rbegin(); process != processes_.rend(); ++process) {
    if (process->id == id) return &*process;
  }
  return nullptr;
}

SimProcess* SimulatedWindows::ProcessOf(HANDLE handle) {
  if (handle == GetCurrentProcess()) return ProcessById(currentProcessId_);
  Handle* found = FindHandle(handle, Handle::Kind::kProcess);
  return found != nullptr ? ProcessById(found->processId) : nullptr;
}

const SimulatedWindows::File* SimulatedWindows::FindFile(const std::u16string& path) const {
  auto found = files_.find(FoldCase(path));
  return found != files_.end() ? &found->second : nullptr;
}

DWORD SimulatedWindows::StartProcess(const std::u16string& path, const SimProgram& program,
                                     DWORD parent, bool untilEnded, const std::u16string& folder) {
  const SimProcess* starter = ProcessById(parent);
  const std::u16string currentFolder =
      !folder.empty() || starter == nullptr ? folder : starter->currentFolder;
  const DWORD id = NewProcessId();
  // The shell and the stand-ins start programs by their quoted path, without arguments.
  processes_.push_back({id, parent, path, u"\"" + path + u"\"", program, true, STILL_ACTIVE});
  if (program.triesToMove) {
    processes_.back().couldBeMoved = SharingAllows(
        FoldCase(path), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  }
  const std::uint64_t startsAt = Later(program.startsAfterMs);
  processes_.back().createdAt = startsAt - startsAt % kTick;
  processes_.back().currentFolder = currentFolder;
  ScheduleStartsAfter(path);
  if (program.consoleHost != SimConsoleHost::kNone) {
    // Made with the program, before anything the program starts; it ends with the program.
    const DWORD host = StartProcess(kConsoleHost, SimProgram{}, id, true);
    ProcessById(id)->consoleHostId = host;
  }
  std::uint64_t endsAt = startsAt;
  if (program.lifetimeMs) {
    const std::uint64_t lifetime = *program.lifetimeMs;
    endsAt = lifetime >= kNever - program.startsAfterMs ? kNever
                                                        : Later(lifetime + program.startsAfterMs);
  } else if (untilEnded) {
    endsAt = kNever;
  }
  // Waiting for a file that is not there yet: at most its bound, then its lifetime.
  const bool waitsForFile = !program.waitsForFile.empty() &&
                            FindFile(program.waitsForFile) == nullptr && endsAt != kNever;
  if (waitsForFile) {
    endsAt = Later((endsAt - clock_) / kPerMillisecond + program.waitsForFileAtMostMs);
  }
  for (const std::u16string& child : program.children) {
    const File* file = FindFile(child);
    if (file == nullptr || !file->program) continue;
    const DWORD childId = StartProcess(child, file->behaviour, id);
    // One that waits for its children ends after the last of them.
    if (program.waitsForChildren) endsAt = std::max(endsAt, ProcessById(childId)->endsAt);
  }
  SimProcess* process = ProcessById(id);
  process->endCode = program.crashes ? EXCEPTION_ACCESS_VIOLATION : program.exitCode;
  if (!program.readsFile.empty()) {
    const std::u16string base =
        program.readsFileByRelativePath ? currentFolder : path.substr(0, path.rfind(u'\\'));
    if (FindFile(base + u"\\" + program.readsFile) == nullptr) {
      process->endCode = program.codeWithoutFile;
    }
  }
  if (waitsForFile) {
    process->codeOnceFileCame = std::exchange(process->endCode, program.codeWithoutWaitedFile);
  }
  // A program of ours ends when its code has run; that is known once something waits for it.
  process->codeToRun = static_cast<bool>(program.runsCode);
  process->endsAt = process->codeToRun ? kNever : endsAt;
  if (process->endsAt <= clock_) Finish(*process);
  return id;
}

std::uint64_t SimulatedWindows::Later(std::uint64_t milliseconds) const {
  // A lifetime past the clock's end never ends.
  if (milliseconds >= (kNever - clock_) / kPerMillisecond) return kNever;
  return clock_ + milliseconds * kPerMillisecond;
}

void SimulatedWindows::Finish(SimProcess& process) {
  process.running = false;
  process.exitCode = process.endCode;
  process.endedAt = clock_;
  CloseWindowsOf(process.id);
  WriteWhatWasSaved(process);
  const DWORD id = process.id;
  const std::u16string imagePath = process.imagePath;
  const std::u16string fileAtItsEnd = process.program.fileAtItsEnd;
  CloseMutexHandlesOf(id);
  const bool crashed = process.program.crashes && !process.terminated;
  SimProcess* host = process.consoleHostId != 0 ? ProcessById(process.consoleHostId) : nullptr;
  if (host != nullptr && host->running) {
    host->endCode = 0;
    if (process.program.consoleHost == SimConsoleHost::kOutlivesTheProgram) {
      host->endsAt = Later(kConsoleHostLingersMs);
    } else {
      Finish(*host);
    }
  }
  if (crashed) {
    SimProgram reporter;
    reporter.lifetimeMs = kCrashReportMs;
    StartProcess(kCrashReporter, reporter, id);
  }
  ScheduleStartsAfterEnd(imagePath);
  if (!fileAtItsEnd.empty()) FileAppears(fileAtItsEnd);
}

void SimulatedWindows::FileAppears(const std::u16string& path) {
  AddFile(path);
  for (SimProcess& process : processes_) {
    if (!process.running || !process.codeOnceFileCame ||
        FoldCase(process.program.waitsForFile) != FoldCase(path)) {
      continue;
    }
    // Its lifetime begins now, and it ends as if it had never waited.
    process.endsAt = std::min(process.endsAt, Later(process.program.lifetimeMs.value_or(0)));
    process.endCode = *std::exchange(process.codeOnceFileCame, std::nullopt);
  }
}

void SimulatedWindows::MoveClockTo(std::uint64_t time) {
  StartWhatIsDue(time);
  clock_ = std::max(clock_, time);
  // By index: an ending process may start another (the error reporting after a crash).
  for (std::size_t i = 0; i < processes_.size(); ++i) {
    if (!processes_[i].running || processes_[i].endsAt > clock_) continue;
    // It ended at its own time, which the clock may have passed.
    const std::uint64_t now = std::exchange(clock_, processes_[i].endsAt);
    Finish(processes_[i]);
    clock_ = now;
  }
}

void SimulatedWindows::RunProgramCode(DWORD id) {
  SimProcess* process = ProcessById(id);
  process->codeToRun = false;
  const std::function<UINT(SimulatedWindows&)> code = process->program.runsCode;
  const DWORD caller = std::exchange(currentProcessId_, id);
  const UINT exitCode = code(*this);
  currentProcessId_ = caller;
  process = ProcessById(id);
  // Ended by someone else while its code ran: its end and code are the termination's.
  if (process->terminated) return;
  process->endCode = exitCode;
  process->endsAt = clock_;
}

DWORD SimulatedWindows::GetModuleFileNameW(HMODULE, LPWSTR buffer, DWORD size) {
  if (Record("GetModuleFileNameW")) return 0;
  const std::u16string& path = ProcessById(currentProcessId_)->imagePath;
  if (ownPathUnreadable_ || !CopyWhole(buffer, size, path.c_str())) return 0;
  return static_cast<DWORD>(path.size());
}

LPCWSTR SimulatedWindows::GetCommandLineW() {
  Record("GetCommandLineW");  // cannot fail
  return ProcessById(currentProcessId_)->commandLine.c_str();
}

BOOL SimulatedWindows::PathRemoveFileSpecW(LPWSTR path) {
  if (Record("PathRemoveFileSpecW")) return FALSE;
  std::u16string text(path);
  const std::size_t slash = text.rfind(u'\\');
  std::size_t keep = 0;
  if (slash == std::u16string::npos) {
    keep = (text.size() >= 2 && text[1] == u':') ? 2 : 0;
  } else if (slash == 0 || (slash == 2 && text[1] == u':')) {
    keep = slash + 1;  // the root keeps its backslash
  } else {
    keep = slash;
  }
  if (keep >= text.size()) return FALSE;
  path[keep] = u'\0';
  return TRUE;
}

LPWSTR SimulatedWindows::PathAddBackslashW(LPWSTR path) {
  if (Record("PathAddBackslashW")) return nullptr;
  const std::size_t length = TextLength(path);
  if (length > 0 && path[length - 1] == u'\\') return path + length;
  if (length + 2 > MAX_PATH) return nullptr;  // no room for the backslash and the NUL
  path[length] = u'\\';
  path[length + 1] = u'\0';
  return path + length + 1;
}

BOOL SimulatedWindows::PathFileExistsW(LPCWSTR path) {
  if (Record("PathFileExistsW")) return FALSE;
  std::u16string text(path);
  if (text.size() > 3 && text.back() == u'\\') text.pop_back();
  // Links are followed, so a link that leads nowhere is not there.
  const std::filesystem::path host = HostPathOf(text);
  std::error_code error;
  if (!host.empty()) return std::filesystem::exists(host, error);
  bool folder = false;
  return Exists(text, false, &folder);
}

HRESULT SimulatedWindows::SHGetSpecialFolderLocation(HWND, int folder, LPITEMIDLIST* list) {
  *list = nullptr;
  if (Record("SHGetSpecialFolderLocation")) return E_FAIL;
  if ((folder & ~CSIDL_FLAG_CREATE) != CSIDL_APPDATA || appDataFolder_.empty()) return E_FAIL;
  if (folder & CSIDL_FLAG_CREATE) AddFolder(appDataFolder_);
  ++openFolderLists_;
  *list = kAppDataList;
  return S_OK;
}

BOOL SimulatedWindows::SHGetPathFromIDListW(LPITEMIDLIST list, LPWSTR path) {
  if (Record("SHGetPathFromIDListW")) return FALSE;
  if (list != kAppDataList || appDataPathUnreadable_) return FALSE;
  return CopyWhole(path, MAX_PATH, appDataFolder_.c_str());
}

void SimulatedWindows::ILFree(LPITEMIDLIST list) {
  Record("ILFree");  // cannot fail
  if (list == kAppDataList) --openFolderLists_;
}

BOOL SimulatedWindows::ShellExecuteExW(SHELLEXECUTEINFOW* info) {
  if (Record("ShellExecuteExW")) {
    info->hProcess = nullptr;
    return FALSE;
  }
  auto text = [](LPCWSTR value) { return value != nullptr ? std::u16string(value) : u"(null)"; };
  shellRequests_.push_back({info->fMask, info->hwnd != nullptr, text(info->lpVerb),
                            text(info->lpFile), text(info->lpParameters),
                            info->lpDirectory != nullptr, info->nShow});
  info->hProcess = nullptr;
  if (info->cbSize != sizeof(SHELLEXECUTEINFOW) || info->lpFile == nullptr) return FALSE;
  const File* file = FindFile(info->lpFile);
  if (file == nullptr || !file->program) {
    if (!(info->fMask & SEE_MASK_FLAG_NO_UI)) ++shellErrorBoxes_;
    return FALSE;
  }
  // Windows' loader opens the program for reading and executing, sharing reading and deleting: a
  // program held open without those is not started.
  if (!SharingAllows(FoldCase(info->lpFile), GENERIC_READ | 0x0020 /* FILE_EXECUTE */,
                     FILE_SHARE_READ | FILE_SHARE_DELETE)) {
    if (!(info->fMask & SEE_MASK_FLAG_NO_UI)) ++shellErrorBoxes_;
    return FALSE;
  }
  if (file->behaviour.shellHandsNoProcess) return TRUE;
  const DWORD id = StartProcess(info->lpFile, file->behaviour, currentProcessId_, false,
                                info->lpDirectory != nullptr ? info->lpDirectory : u"");
  events_.push_back({SimEventKind::kShellStart, id, clock_});
  if (info->fMask & SEE_MASK_NOCLOSEPROCESS) info->hProcess = NewHandle(Handle::Process(id));
  return TRUE;
}

DWORD SimulatedWindows::WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  if (Record("WaitForSingleObject")) return WAIT_FAILED;
  if (Handle* mutex = FindHandle(handle, Handle::Kind::kMutex)) {
    return WaitForMutex(*mutex, milliseconds);
  }
  SimProcess* process = ProcessWithRights(handle, SYNCHRONIZE);
  if (handles_.count(reinterpret_cast<std::uintptr_t>(handle)) == 0) ++unknownHandlesUsed_;
  if (process == nullptr || process->program.waitFails) return WAIT_FAILED;
  const DWORD id = process->id;
  const std::uint64_t start = clock_;
  const std::uint64_t deadline =
      milliseconds == INFINITE ? kNever : start + std::uint64_t{milliseconds} * kPerMillisecond;
  if (process->running && process->codeToRun) {
    RunProgramCode(id);
    // The code ran to its end in one go; a wait that gives up earlier sees it running still, so
    // the clock goes back to where that wait ends.
    if (ProcessById(id)->endsAt > deadline) clock_ = start;
  }
  process = ProcessById(id);
  if (!process->running) return WAIT_OBJECT_0;
  // What others start meanwhile may end it sooner (a file it waits for appears).
  const std::uint64_t until = std::min(process->endsAt, deadline);
  if (until != kNever) StartWhatIsDue(until);
  process = ProcessById(id);
  if (!process->running) return WAIT_OBJECT_0;
  if (process->endsAt == kNever || process->endsAt > deadline) {
    if (deadline == kNever) throw RunDoesNotEnd{};  // it would wait for ever
    MoveClockTo(deadline);
    return WAIT_TIMEOUT;
  }
  MoveClockTo(process->endsAt);
  return WAIT_OBJECT_0;
}

BOOL SimulatedWindows::GetExitCodeProcess(HANDLE handle, DWORD* exitCode) {
  if (Record("GetExitCodeProcess")) return FALSE;
  SimProcess* process = ProcessOf(handle);
  if (process == nullptr || process->program.exitCodeUnreadable) return FALSE;
  *exitCode = process->exitCode;
  return TRUE;
}

DWORD SimulatedWindows::GetProcessId(HANDLE handle) {
  if (Record("GetProcessId")) return 0;
  SimProcess* process = ProcessOf(handle);
  return process != nullptr ? process->id : 0;
}

HANDLE SimulatedWindows::OpenProcess(DWORD access, BOOL, DWORD processId) {
  if (Record("OpenProcess")) return nullptr;
  openProcessRights_.push_back(access);
  SimProcess* process = ProcessById(processId);
  if (process == nullptr) ++unknownProcessesAsked_;
  if (process == nullptr || !process->running || process->program.cannotBeOpened) return nullptr;
  if (process->program.opensOnlyForLimitedQuery &&
      (access & ~(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE)) != 0) {
    return nullptr;  // ERROR_ACCESS_DENIED
  }
  return NewHandle(Handle::Process(processId, access));
}

BOOL SimulatedWindows::CloseHandle(HANDLE handle) {
  // A failing close still lets go of the handle: the program has no other way to free it, so a
  // leak counted here would not be the program's.
  const bool fails = Record("CloseHandle");
  if (handles_.count(reinterpret_cast<std::uintptr_t>(handle)) == 0) ++unknownHandlesUsed_;
  if (const Handle* mutex = FindHandle(handle, Handle::Kind::kMutex)) CloseMutexHandle(*mutex);
  const bool closed = handles_.erase(reinterpret_cast<std::uintptr_t>(handle)) == 1;
  return closed && !fails;
}

// The pseudo handle: a constant that cannot fail, and that the simulation itself uses, so it is
// not recorded.

HANDLE SimulatedWindows::GetCurrentProcess() {
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));
}

HANDLE SimulatedWindows::CreateToolhelp32Snapshot(DWORD flags, DWORD) {
  if (Record("CreateToolhelp32Snapshot")) return INVALID_HANDLE_VALUE;
  if (snapshotFails_ || !(flags & TH32CS_SNAPPROCESS)) return INVALID_HANDLE_VALUE;
  Handle snapshot = Handle::Snapshot();
  for (const SimProcess& process : processes_) {
    if (!process.running) continue;  // ended processes are not listed
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    entry.th32ProcessID = process.id;
    entry.th32ParentProcessID = process.parentId;
    std::u16string name = process.imagePath.substr(process.imagePath.rfind(u'\\') + 1);
    CopyWhole(entry.szExeFile, MAX_PATH, name.substr(0, MAX_PATH - 1).c_str());
    snapshot.entries.push_back(entry);
  }
  return NewHandle(std::move(snapshot));
}

BOOL SimulatedWindows::NextEntry(HANDLE snapshot, PROCESSENTRY32W* entry) {
  Handle* found = FindHandle(snapshot, Handle::Kind::kSnapshot);
  if (found == nullptr || entry->dwSize != sizeof(PROCESSENTRY32W)) return FALSE;
  if (found->next >= found->entries.size()) return FALSE;
  *entry = found->entries[found->next++];
  return TRUE;
}

BOOL SimulatedWindows::Process32FirstW(HANDLE snapshot, PROCESSENTRY32W* entry) {
  if (Record("Process32FirstW")) return FALSE;
  Handle* found = FindHandle(snapshot, Handle::Kind::kSnapshot);
  if (found != nullptr) found->next = 0;
  return NextEntry(snapshot, entry);
}

BOOL SimulatedWindows::Process32NextW(HANDLE snapshot, PROCESSENTRY32W* entry) {
  if (Record("Process32NextW")) return FALSE;
  return NextEntry(snapshot, entry);
}

void SimulatedWindows::ExitProcess(UINT exitCode) {
  Record("ExitProcess");  // cannot fail
  throw ProcessExit{exitCode};
}

HMODULE SimulatedWindows::GetModuleHandleW(LPCWSTR moduleName) {
  if (Record("GetModuleHandleW")) return nullptr;
  if (moduleName == nullptr) return OwnModule();
  const std::u16string name = FoldCase(moduleName);
  return (name == u"KERNEL32" || name == u"KERNEL32.DLL") ? kKernel32 : nullptr;
}

FARPROC SimulatedWindows::GetProcAddress(HMODULE module, const char* name) {
  if (Record("GetProcAddress")) return nullptr;
  if (module != kKernel32 || std::string(name) != "IsWow64Process") return nullptr;
  return wow64_ == SimWow64::kMissing ? nullptr : &SimulatedIsWow64Process;
}

BOOL SimulatedWindows::IsWow64Process(HANDLE process, BOOL* wow64) {
  if (Record("IsWow64Process")) return FALSE;
  if (wow64_ == SimWow64::kMissing || wow64_ == SimWow64::kFails) return FALSE;
  if (ProcessOf(process) == nullptr) return FALSE;
  *wow64 = wow64_ == SimWow64::kYes;
  return TRUE;
}

BOOL SimulatedWindows::SetDefaultDllDirectories(DWORD flags) {
  if (Record("SetDefaultDllDirectories")) return FALSE;
  dllDirectoryFlags_ = flags;
  return TRUE;
}

void SimulatedWindows::OutputDebugStringW(LPCWSTR text) {
  Record("OutputDebugStringW");  // cannot fail
  debugTrace_.push_back(text);
}

BOOL SimulatedWindows::InitCommonControlsEx(const INITCOMMONCONTROLSEX* controls) {
  if (Record("InitCommonControlsEx")) return FALSE;
  // Its export is found in the loaded library only.
  if (!commonControlsLoaded_ || controls->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
  commonControlClasses_ = controls->dwICC;
  return TRUE;
}

// Process times, ids that Windows hands out again, and a bound on a run's calls.

DWORD SimulatedWindows::NewProcessId() {
  if (reusedProcessId_ != 0) return std::exchange(reusedProcessId_, 0);
  const DWORD id = nextProcessId_;
  nextProcessId_ += 4;
  return id;
}

BOOL SimulatedWindows::GetProcessTimes(HANDLE handle, FILETIME* creationTime, FILETIME* exitTime,
                                       FILETIME* kernelTime, FILETIME* userTime) {
  if (Record("GetProcessTimes")) return FALSE;
  // Either query right will do.
  const SimProcess* process = ProcessWithRights(handle, PROCESS_QUERY_LIMITED_INFORMATION);
  if (process == nullptr) process = ProcessWithRights(handle, PROCESS_QUERY_INFORMATION);
  if (process == nullptr) return FALSE;
  *creationTime = {static_cast<DWORD>(process->createdAt),
                   static_cast<DWORD>(process->createdAt >> 32)};
  const std::uint64_t exited = process->running ? 0 : process->endedAt - process->endedAt % kTick;
  *exitTime = {static_cast<DWORD>(exited), static_cast<DWORD>(exited >> 32)};
  *kernelTime = {};
  *userTime = {};
  return TRUE;
}
