#include "tests/kit/process_watch.h"

#include <windows.h>

#include <shellapi.h>
#include <tlhelp32.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return "";
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], size,
                      nullptr, nullptr);
  return out;
}

std::uint64_t Ticks(const FILETIME& time) {
  return std::uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime;
}

std::uint64_t Now() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return Ticks(now);
}

double MsSince(std::uint64_t base, std::uint64_t ticks) {
  return ticks >= base ? static_cast<double>(ticks - base) / 10000.0
                       : -static_cast<double>(base - ticks) / 10000.0;
}

// The parent's id as the process was created with it: readable through a handle even after the
// process has ended, when a snapshot no longer lists it.
unsigned long ParentOf(HANDLE process) {
  struct BasicInformation {
    LONG_PTR exitStatus;
    void* peb;
    ULONG_PTR affinity;
    LONG_PTR basePriority;
    ULONG_PTR uniqueId;
    ULONG_PTR parentId;
  };
  using Query = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
  static const Query query = reinterpret_cast<Query>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll"), "NtQueryInformationProcess")));
  BasicInformation info = {};
  if (query == nullptr || query(process, 0, &info, sizeof(info), nullptr) != 0) return 0;
  return static_cast<unsigned long>(info.parentId);
}

std::wstring ImageOf(HANDLE process) {
  wchar_t path[32768];
  DWORD size = 32768;
  return QueryFullProcessImageNameW(process, 0, path, &size) ? std::wstring(path, size) : L"";
}

// The subsystem from the program file's PE header (at the same place in 32- and 64-bit headers).
Subsystem SubsystemOf(const std::wstring& image) {
  std::ifstream file(fs::path(image), std::ios::binary);
  char dos[64] = {};
  if (!file.read(dos, sizeof(dos)) || dos[0] != 'M' || dos[1] != 'Z') return Subsystem::kUnknown;
  std::uint32_t peOffset = 0;
  std::memcpy(&peOffset, dos + 60, sizeof(peOffset));
  char header[24 + 70] = {};
  file.seekg(peOffset);
  if (!file.read(header, sizeof(header)) || std::memcmp(header, "PE\0\0", 4) != 0) {
    return Subsystem::kUnknown;
  }
  std::uint16_t subsystem = 0;
  std::memcpy(&subsystem, header + 24 + 68, sizeof(subsystem));
  if (subsystem == IMAGE_SUBSYSTEM_WINDOWS_GUI) return Subsystem::kGui;
  if (subsystem == IMAGE_SUBSYSTEM_WINDOWS_CUI) return Subsystem::kConsole;
  return Subsystem::kUnknown;
}

struct Tracked {
  HANDLE handle = nullptr;
  WatchedProcess record;
};

BOOL CALLBACK AskToClose(HWND window, LPARAM ids) {
  DWORD id = 0;
  GetWindowThreadProcessId(window, &id);
  auto* wanted = reinterpret_cast<std::map<DWORD, bool>*>(ids);
  auto found = wanted->find(id);
  if (found != wanted->end() && IsWindowVisible(window)) {
    PostMessageW(window, WM_CLOSE, 0, 0);
    found->second = true;
  }
  return TRUE;
}

}  // namespace

struct ProcessWatch::State {
  HANDLE job = nullptr;
  HANDLE port = nullptr;
  bool inJob = false;
};

ProcessWatch::ProcessWatch() : state_(new State) {
  State& s = *state_;
  s.job = CreateJobObjectW(nullptr, nullptr);
  s.port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
  if (s.job == nullptr || s.port == nullptr) return;
  JOBOBJECT_ASSOCIATE_COMPLETION_PORT association = {};
  association.CompletionKey = s.job;
  association.CompletionPort = s.port;
  // Breakaway stays allowed: a setup program that leaves the job is seen leaving, not stopped.
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_BREAKAWAY_OK;
  SetInformationJobObject(s.job, JobObjectExtendedLimitInformation, &limits, sizeof(limits));
  s.inJob = SetInformationJobObject(s.job, JobObjectAssociateCompletionPortInformation,
                                    &association, sizeof(association)) &&
            AssignProcessToJobObject(s.job, GetCurrentProcess());
}

ProcessWatch::~ProcessWatch() {
  if (state_->port != nullptr) CloseHandle(state_->port);
  if (state_->job != nullptr) CloseHandle(state_->job);
}

bool ProcessWatch::JobWorks() const { return state_->inJob; }

RecordedRun ProcessWatch::Run(const fs::path& program, const fs::path& currentFolder,
                              const WatchLimits& limits) {
  State& s = *state_;
  RecordedRun run;
  run.currentFolder = currentFolder.string();
  // What the job reported before this run is another run's.
  DWORD message = 0;
  ULONG_PTR key = 0;
  LPOVERLAPPED overlapped = nullptr;
  while (s.port != nullptr && GetQueuedCompletionStatus(s.port, &message, &key, &overlapped, 0)) {
  }

  const std::uint64_t base = Now();
  wchar_t previous[32768];
  const DWORD previousLength = GetCurrentDirectoryW(32768, previous);
  SetCurrentDirectoryW(currentFolder.c_str());
  const std::wstring file = program.wstring();
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = file.c_str();
  info.lpParameters = L"";
  info.nShow = SW_SHOWNORMAL;
  const bool started = ShellExecuteExW(&info) && info.hProcess != nullptr;
  if (previousLength > 0 && previousLength < 32768) SetCurrentDirectoryW(previous);
  if (!started) return run;

  std::vector<Tracked> tree;  // tree[0] is ZelquorInstaller
  std::map<DWORD, std::size_t> byId;
  auto add = [&](HANDLE handle, DWORD id, unsigned long parent, bool byJob) {
    Tracked t;
    t.handle = handle;
    t.record.id = id;
    t.record.parentId = parent;
    const std::wstring image = ImageOf(handle);
    t.record.image = Utf8(image);
    t.record.subsystem = image.empty() ? Subsystem::kUnknown : SubsystemOf(image);
    FILETIME created = {}, exited = {}, kernel = {}, user = {};
    GetProcessTimes(handle, &created, &exited, &kernel, &user);
    // Wine reports a process's image and times only once the process has started running: they
    // are read again while it lives, and at its end.
    t.record.startMs = Ticks(created) != 0 ? MsSince(base, Ticks(created)) : MsSince(base, Now());
    t.record.seenByJob = byJob;
    BOOL member = TRUE;
    if (s.inJob && IsProcessInJob(handle, s.job, &member) && !member) t.record.leftJob = true;
    byId[id] = tree.size();
    tree.push_back(t);
  };
  add(info.hProcess, GetProcessId(info.hProcess), GetCurrentProcessId(), false);

  // A new process belongs to the run when its parent does and it is no older than that parent.
  auto consider = [&](DWORD id, bool byJob) {
    auto known = byId.find(id);
    if (known != byId.end()) {
      if (byJob) tree[known->second].record.seenByJob = true;
      return false;
    }
    // Wine reads a process's times and image only with the full query right; Windows' session
    // processes grant the limited one alone.
    HANDLE handle = nullptr;
    for (DWORD access : {DWORD{PROCESS_QUERY_INFORMATION | SYNCHRONIZE | PROCESS_TERMINATE},
                         DWORD{PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE}}) {
      if (handle == nullptr) handle = OpenProcess(access, FALSE, id);
    }
    if (handle == nullptr) return false;
    const unsigned long parent = ParentOf(handle);
    auto parentEntry = byId.find(parent);
    FILETIME created = {}, exited = {}, kernel = {}, user = {};
    GetProcessTimes(handle, &created, &exited, &kernel, &user);
    FILETIME parentCreated = {}, unused = {};
    const bool parentKnown =
        parentEntry != byId.end() &&
        GetProcessTimes(tree[parentEntry->second].handle, &parentCreated, &unused, &unused, &unused) &&
        Ticks(parentCreated) != 0;
    if (parentEntry == byId.end() ||
        (parentKnown && Ticks(created) != 0 && Ticks(created) + 200000 < Ticks(parentCreated))) {
      CloseHandle(handle);
      return false;
    }
    add(handle, id, parent, byJob);
    return true;
  };

  const ULONGLONG begun = GetTickCount64();
  ULONGLONG lastChange = begun;
  ULONGLONG launcherEnded = 0;
  for (;;) {
    bool changed = false;
    while (s.port != nullptr && GetQueuedCompletionStatus(s.port, &message, &key, &overlapped, 0)) {
      const DWORD id = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(overlapped));
      if (message == JOB_OBJECT_MSG_NEW_PROCESS) changed = consider(id, true) || changed;
    }
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot != INVALID_HANDLE_VALUE) {
      PROCESSENTRY32W entry = {};
      entry.dwSize = sizeof(entry);
      for (BOOL more = Process32FirstW(snapshot, &entry); more;
           more = Process32NextW(snapshot, &entry)) {
        if (byId.count(entry.th32ParentProcessID) != 0) {
          changed = consider(entry.th32ProcessID, false) || changed;
        }
      }
      CloseHandle(snapshot);
    }
    bool anyAlive = false;
    bool msiexecAlive = false;
    for (Tracked& t : tree) {
      if (t.record.ended) continue;
      if (t.record.image.empty()) {
        const std::wstring image = ImageOf(t.handle);
        t.record.image = Utf8(image);
        if (!image.empty()) t.record.subsystem = SubsystemOf(image);
      }
      if (WaitForSingleObject(t.handle, 0) == WAIT_OBJECT_0) {
        FILETIME created = {}, exited = {}, kernel = {}, user = {};
        GetProcessTimes(t.handle, &created, &exited, &kernel, &user);
        if (Ticks(created) != 0) t.record.startMs = MsSince(base, Ticks(created));
        DWORD code = 0;
        GetExitCodeProcess(t.handle, &code);
        t.record.ended = true;
        t.record.endMs = Ticks(exited) != 0 ? MsSince(base, Ticks(exited)) : MsSince(base, Now());
        t.record.exitCode = code;
        changed = true;
      } else {
        anyAlive = true;
        msiexecAlive = msiexecAlive || _stricmp(FileNameOf(t.record.image).c_str(), "msiexec.exe") == 0;
      }
    }
    const ULONGLONG now = GetTickCount64();
    if (changed) lastChange = now;
    if (!anyAlive) break;
    const bool launcherAlive = !tree[0].record.ended;
    if (!launcherAlive && launcherEnded == 0) launcherEnded = now;
    if (launcherAlive && now - begun > limits.timeoutMs) {
      run.timedOut = true;
      break;
    }
    if (!launcherAlive && now - launcherEnded > limits.drainMs) break;
    const bool setupEnded = tree.size() > 1 && tree[1].record.ended;
    if (launcherAlive && setupEnded && !msiexecAlive && now - lastChange > limits.settleMs) {
      std::map<DWORD, bool> wanted;
      for (std::size_t i = 1; i < tree.size(); ++i) {
        if (!tree[i].record.ended && !tree[i].record.closedByCheck) wanted[tree[i].record.id] = false;
      }
      EnumWindows(AskToClose, reinterpret_cast<LPARAM>(&wanted));
      for (const auto& [id, asked] : wanted) {
        if (asked) tree[byId[id]].record.closedByCheck = true;
      }
      lastChange = now;
    }
    Sleep(20);
  }
  // What is left is ended; it stays recorded as still running.
  for (Tracked& t : tree) {
    if (!t.record.ended) {
      TerminateProcess(t.handle, 1);
      WaitForSingleObject(t.handle, 5000);
    }
    CloseHandle(t.handle);
    run.processes.push_back(t.record);
  }
  return run;
}

long RunCommandAndWait(const std::wstring& commandLine, unsigned timeoutMs) {
  std::wstring line = commandLine;
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return -1;
  }
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, timeoutMs);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  return static_cast<long>(code);
}
