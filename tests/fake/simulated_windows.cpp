#include "tests/fake/simulated_windows.h"

#include <algorithm>

#include "common/text.h"

using namespace win;

namespace {

std::u16string Fold(std::u16string path) {
  for (char16_t& c : path) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return path;
}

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
}

void SimulatedWindows::AddFile(const std::u16string& path) { files_[Fold(path)] = File{}; }

void SimulatedWindows::AddFolder(const std::u16string& path) {
  File folder;
  folder.folder = true;
  files_[Fold(path)] = folder;
}

void SimulatedWindows::AddProgram(const std::u16string& path, const SimProgram& program) {
  File file;
  file.program = true;
  file.behaviour = program;
  files_[Fold(path)] = file;
}

DWORD SimulatedWindows::AddRunningProcess(const std::u16string& imagePath, DWORD parentId,
                                          const SimProgram& program) {
  return StartProcess(imagePath, program, parentId);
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
    if (Fold(process.imagePath) == Fold(imagePath)) return &process;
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

SimProcess* SimulatedWindows::ProcessById(DWORD id) {
  for (SimProcess& process : processes_) {
    if (process.id == id) return &process;
  }
  return nullptr;
}

SimProcess* SimulatedWindows::ProcessOf(HANDLE handle) {
  if (handle == GetCurrentProcess()) return ProcessById(currentProcessId_);
  Handle* found = FindHandle(handle, Handle::Kind::kProcess);
  return found != nullptr ? ProcessById(found->processId) : nullptr;
}

const SimulatedWindows::File* SimulatedWindows::FindFile(const std::u16string& path) const {
  auto found = files_.find(Fold(path));
  return found != files_.end() ? &found->second : nullptr;
}

DWORD SimulatedWindows::StartProcess(const std::u16string& path, const SimProgram& program,
                                     DWORD parent) {
  const DWORD id = nextProcessId_;
  nextProcessId_ += 4;
  // The shell and the stand-ins start programs by their quoted path, without arguments.
  processes_.push_back({id, parent, path, u"\"" + path + u"\"", program, true, STILL_ACTIVE});
  for (const std::u16string& child : program.children) {
    const File* file = FindFile(child);
    if (file != nullptr && file->program) StartProcess(child, file->behaviour, id);
  }
  return id;
}

// A process ends when something waits for it; one that waits for its children ends them first.
void SimulatedWindows::EndProcess(DWORD id) {
  SimProcess* process = ProcessById(id);
  if (process == nullptr || !process->running) return;
  if (process->program.waitsForChildren) {
    std::vector<DWORD> children;
    for (const SimProcess& other : processes_) {
      if (other.parentId == id && other.running) children.push_back(other.id);
    }
    for (DWORD child : children) EndProcess(child);
    process = ProcessById(id);
  }
  DWORD exitCode = process->program.exitCode;
  if (process->program.runsCode) {
    const DWORD caller = currentProcessId_;
    currentProcessId_ = id;
    exitCode = process->program.runsCode(*this);
    currentProcessId_ = caller;
    process = ProcessById(id);
  }
  process->running = false;
  process->exitCode = exitCode;
  CloseWindowsOf(id);
}

DWORD SimulatedWindows::GetModuleFileNameW(HMODULE, LPWSTR buffer, DWORD size) {
  Record("GetModuleFileNameW");
  const std::u16string& path = ProcessById(currentProcessId_)->imagePath;
  if (ownPathUnreadable_ || !CopyWhole(buffer, size, path.c_str())) return 0;
  return static_cast<DWORD>(path.size());
}

LPCWSTR SimulatedWindows::GetCommandLineW() {
  Record("GetCommandLineW");
  return ProcessById(currentProcessId_)->commandLine.c_str();
}

BOOL SimulatedWindows::PathRemoveFileSpecW(LPWSTR path) {
  Record("PathRemoveFileSpecW");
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
  Record("PathAddBackslashW");
  const std::size_t length = TextLength(path);
  if (length > 0 && path[length - 1] == u'\\') return path + length;
  if (length + 2 > MAX_PATH) return nullptr;  // no room for the backslash and the NUL
  path[length] = u'\\';
  path[length + 1] = u'\0';
  return path + length + 1;
}

BOOL SimulatedWindows::PathFileExistsW(LPCWSTR path) {
  Record("PathFileExistsW");
  std::u16string text(path);
  if (text.size() > 3 && text.back() == u'\\') text.pop_back();
  // Links are followed, so a link that leads nowhere is not there.
  const std::filesystem::path host = HostPathOf(text);
  std::error_code error;
  if (!host.empty()) return std::filesystem::exists(host, error);
  return FindFile(text) != nullptr;
}

HRESULT SimulatedWindows::SHGetSpecialFolderLocation(HWND, int folder, LPITEMIDLIST* list) {
  Record("SHGetSpecialFolderLocation");
  *list = nullptr;
  if ((folder & ~CSIDL_FLAG_CREATE) != CSIDL_APPDATA || appDataFolder_.empty()) return E_FAIL;
  if (folder & CSIDL_FLAG_CREATE) AddFolder(appDataFolder_);
  ++openFolderLists_;
  *list = kAppDataList;
  return S_OK;
}

BOOL SimulatedWindows::SHGetPathFromIDListW(LPITEMIDLIST list, LPWSTR path) {
  Record("SHGetPathFromIDListW");
  if (list != kAppDataList || appDataPathUnreadable_) return FALSE;
  return CopyWhole(path, MAX_PATH, appDataFolder_.c_str());
}

void SimulatedWindows::ILFree(LPITEMIDLIST list) {
  Record("ILFree");
  if (list == kAppDataList) --openFolderLists_;
}

BOOL SimulatedWindows::ShellExecuteExW(SHELLEXECUTEINFOW* info) {
  Record("ShellExecuteExW");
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
  if (file->behaviour.shellHandsNoProcess) return TRUE;
  const DWORD id = StartProcess(info->lpFile, file->behaviour, currentProcessId_);
  events_.push_back({SimEventKind::kShellStart, id});
  if (info->fMask & SEE_MASK_NOCLOSEPROCESS) info->hProcess = NewHandle(Handle::Process(id));
  return TRUE;
}

DWORD SimulatedWindows::WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  Record("WaitForSingleObject");
  SimProcess* process = ProcessWithRights(handle, SYNCHRONIZE);
  if (process == nullptr || process->program.waitFails) return WAIT_FAILED;
  if (process->terminated && process->running && milliseconds != INFINITE) return WAIT_TIMEOUT;
  EndProcess(process->id);
  return WAIT_OBJECT_0;
}

BOOL SimulatedWindows::GetExitCodeProcess(HANDLE handle, DWORD* exitCode) {
  Record("GetExitCodeProcess");
  SimProcess* process = ProcessOf(handle);
  if (process == nullptr || process->program.exitCodeUnreadable) return FALSE;
  *exitCode = process->exitCode;
  return TRUE;
}

DWORD SimulatedWindows::GetProcessId(HANDLE handle) {
  Record("GetProcessId");
  SimProcess* process = ProcessOf(handle);
  return process != nullptr ? process->id : 0;
}

HANDLE SimulatedWindows::OpenProcess(DWORD access, BOOL, DWORD processId) {
  Record("OpenProcess");
  openProcessRights_.push_back(access);
  SimProcess* process = ProcessById(processId);
  if (process == nullptr || !process->running || process->program.cannotBeOpened) return nullptr;
  return NewHandle(Handle::Process(processId, access));
}

BOOL SimulatedWindows::CloseHandle(HANDLE handle) {
  Record("CloseHandle");
  return handles_.erase(reinterpret_cast<std::uintptr_t>(handle)) == 1;
}

HANDLE SimulatedWindows::GetCurrentProcess() {
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));
}

HANDLE SimulatedWindows::CreateToolhelp32Snapshot(DWORD flags, DWORD) {
  Record("CreateToolhelp32Snapshot");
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
  Record("Process32FirstW");
  Handle* found = FindHandle(snapshot, Handle::Kind::kSnapshot);
  if (found != nullptr) found->next = 0;
  return NextEntry(snapshot, entry);
}

BOOL SimulatedWindows::Process32NextW(HANDLE snapshot, PROCESSENTRY32W* entry) {
  Record("Process32NextW");
  return NextEntry(snapshot, entry);
}

void SimulatedWindows::ExitProcess(UINT exitCode) {
  Record("ExitProcess");
  throw ProcessExit{exitCode};
}

HMODULE SimulatedWindows::GetModuleHandleW(LPCWSTR moduleName) {
  Record("GetModuleHandleW");
  if (moduleName == nullptr) return OwnModule();
  const std::u16string name = Fold(moduleName);
  return (name == u"KERNEL32" || name == u"KERNEL32.DLL") ? kKernel32 : nullptr;
}

FARPROC SimulatedWindows::GetProcAddress(HMODULE module, const char* name) {
  Record("GetProcAddress");
  if (module != kKernel32 || std::string(name) != "IsWow64Process") return nullptr;
  return wow64_ == SimWow64::kMissing ? nullptr : &SimulatedIsWow64Process;
}

BOOL SimulatedWindows::IsWow64Process(HANDLE process, BOOL* wow64) {
  Record("IsWow64Process");
  if (wow64_ == SimWow64::kMissing || wow64_ == SimWow64::kFails) return FALSE;
  if (ProcessOf(process) == nullptr) return FALSE;
  *wow64 = wow64_ == SimWow64::kYes;
  return TRUE;
}

BOOL SimulatedWindows::SetDefaultDllDirectories(DWORD flags) {
  Record("SetDefaultDllDirectories");
  dllDirectoryFlags_ = flags;
  return TRUE;
}

void SimulatedWindows::OutputDebugStringW(LPCWSTR text) {
  Record("OutputDebugStringW");
  debugTrace_.push_back(text);
}

BOOL SimulatedWindows::InitCommonControlsEx(const INITCOMMONCONTROLSEX* controls) {
  Record("InitCommonControlsEx");
  if (controls->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
  commonControlClasses_ = controls->dwICC;
  return TRUE;
}
