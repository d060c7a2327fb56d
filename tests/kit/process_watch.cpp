#include "tests/kit/process_watch.h"

#include "tests/kit/job_news.h"
#include "tests/kit/kit_windows.h"
#include "tests/kit/program_file.h"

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
  static const Query query = reinterpret_cast<Query>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll"), "NtQueryInformationProcess")));
  BasicInformation info = {};
  if (query == nullptr || query(process, 0, &info, sizeof(info), nullptr) != 0) return 0;
  return static_cast<unsigned long>(info.parentId);
}

std::wstring ImageOf(HANDLE process) {
  wchar_t path[32768];
  DWORD size = 32768;
  return QueryFullProcessImageNameW(process, 0, path, &size) ? std::wstring(path, size) : L"";
}

std::wstring ImageOfProcess(DWORD id) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
  if (process == nullptr) return L"";
  const std::wstring image = ImageOf(process);
  CloseHandle(process);
  return image;
}

constexpr std::uint64_t kOneDay = 864000000000;  // in FILETIME's 100-nanosecond units

// Whether a process's creation time is its own. A process that failed to start has none (Wine
// gives it one of long ago), nor has one that has not started running yet (0).
bool CreatedSince(const FILETIME& created, std::uint64_t base) {
  return Ticks(created) != 0 && Ticks(created) + kOneDay > base;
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

std::wstring TextOf(HWND window) {
  wchar_t text[2048];
  const int length = GetWindowTextW(window, text, 2048);
  return length > 0 ? std::wstring(text, static_cast<std::size_t>(length)) : L"";
}

bool IsButton(HWND window) {
  wchar_t name[64];
  return GetClassNameW(window, name, 64) > 0 && _wcsicmp(name, L"Button") == 0;
}

// A dialog's texts, buttons left out: what the box says.
BOOL CALLBACK CollectText(HWND child, LPARAM into) {
  auto* text = reinterpret_cast<std::wstring*>(into);
  const std::wstring line = TextOf(child);
  if (!line.empty() && !IsButton(child)) *text += (text->empty() ? L"" : L" ") + line;
  return TRUE;
}

struct BoxSearch {
  const std::map<DWORD, std::string>* owners;  // the run's living processes, by id
  std::vector<std::pair<HWND, std::string>> found;
};

BOOL CALLBACK AnyOtherControl(HWND child, LPARAM found) {
  wchar_t name[64];
  if (GetClassNameW(child, name, 64) == 0 ||
      (_wcsicmp(name, L"Button") != 0 && _wcsicmp(name, L"Static") != 0)) {
    *reinterpret_cast<bool*>(found) = true;
    return FALSE;
  }
  return TRUE;
}

// A box is a visible dialog of the standard class with texts and buttons alone: a message box, the
// shell's error box, a crash dialog. A setup program's own dialogs (a wizard, msiexec's progress)
// have other controls too, and are left alone. Windows' own crash reporter is no child of the
// crashed program, so it is taken by its name.
BOOL CALLBACK FindBoxes(HWND window, LPARAM search) {
  auto* s = reinterpret_cast<BoxSearch*>(search);
  wchar_t name[64];
  if (!IsWindowVisible(window) || GetClassNameW(window, name, 64) == 0 ||
      wcscmp(name, L"#32770") != 0) {
    return TRUE;
  }
  DWORD id = 0;
  GetWindowThreadProcessId(window, &id);
  auto owner = s->owners->find(id);
  bool otherControl = false;
  EnumChildWindows(window, AnyOtherControl, reinterpret_cast<LPARAM>(&otherControl));
  if (owner != s->owners->end()) {
    if (!otherControl) s->found.emplace_back(window, owner->second);
  } else {
    const std::string image = Utf8(ImageOfProcess(id));
    if (_stricmp(FileNameOf(image).c_str(), "werfault.exe") == 0) {
      s->found.emplace_back(window, FileNameOf(image));
    }
  }
  return TRUE;
}

// A box that WM_CLOSE does not close (one without a cancel button) is answered by its buttons.
void CloseBox(HWND window, unsigned attempt) {
  if (attempt == 0) {
    PostMessageW(window, WM_CLOSE, 0, 0);
    return;
  }
  const WORD answers[] = {IDCANCEL, IDOK, IDNO, IDABORT, IDCLOSE};
  PostMessageW(window, WM_COMMAND, MAKEWPARAM(answers[(attempt - 1) % 5], BN_CLICKED), 0);
}

}  // namespace

struct ProcessWatch::State {
  Start how = Start::kThroughTheShell;
  HANDLE job = nullptr;
  HANDLE port = nullptr;
  bool inJob = false;
};

ProcessWatch::ProcessWatch(Start how) : state_(new State) {
  State& s = *state_;
  s.how = how;
  s.job = CreateJobObjectW(nullptr, nullptr);
  s.port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
  if (s.job == nullptr || s.port == nullptr) return;
  JOBOBJECT_ASSOCIATE_COMPLETION_PORT association = {};
  association.CompletionKey = s.job;
  association.CompletionPort = s.port;
  // With the kit in the job, breakaway stays allowed: a setup program that leaves the job is seen
  // leaving, not stopped. A job of the run's own takes the run with it should the kit end.
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = how == Start::kThroughTheShell
                                                ? JOB_OBJECT_LIMIT_BREAKAWAY_OK
                                                : JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(s.job, JobObjectExtendedLimitInformation, &limits, sizeof(limits));
  const bool notifies = SetInformationJobObject(s.job, JobObjectAssociateCompletionPortInformation,
                                                &association, sizeof(association));
  s.inJob =
      notifies && (how == Start::kDirectly || AssignProcessToJobObject(s.job, GetCurrentProcess()));
}

ProcessWatch::~ProcessWatch() {
  if (state_->port != nullptr) CloseHandle(state_->port);
  if (state_->job != nullptr) CloseHandle(state_->job);
}

bool ProcessWatch::JobWorks() const { return state_->inJob; }

namespace {

// Starts the program as `how` asks; its process handle, or nullptr with the system's reason in
// `error`.
HANDLE StartProgram(const RunStart& start, ProcessWatch::Start how, HANDLE job, bool* inJob,
                    unsigned long* error) {
  if (how == ProcessWatch::Start::kDirectly) {
    const std::wstring tmp = Environment(L"TMP");
    const std::wstring tempVariable = Environment(L"TEMP");
    if (!start.temp.empty()) {
      SetEnvironmentVariableW(L"TMP", start.temp.c_str());
      SetEnvironmentVariableW(L"TEMP", start.temp.c_str());
    }
    std::wstring commandLine = L"\"" + start.program.wstring() + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    const bool started = CreateProcessW(start.program.c_str(), &commandLine[0], nullptr, nullptr,
                                        FALSE, CREATE_SUSPENDED, nullptr,
                                        start.currentFolder.c_str(), &startup, &process) != 0;
    if (!started) *error = GetLastError();
    if (!start.temp.empty()) {
      SetEnvironmentVariableW(L"TMP", tmp.empty() ? nullptr : tmp.c_str());
      SetEnvironmentVariableW(L"TEMP", tempVariable.empty() ? nullptr : tempVariable.c_str());
    }
    if (!started) return nullptr;
    // Windows 7 takes no job inside another (and a job that forbids it takes none inside it): the
    // snapshot alone sees the run then.
    *inJob = *inJob && AssignProcessToJobObject(job, process.hProcess) != 0;
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    return process.hProcess;
  }
  wchar_t previous[32768];
  const DWORD previousLength = GetCurrentDirectoryW(32768, previous);
  SetCurrentDirectoryW(start.currentFolder.c_str());
  const std::wstring file = start.program.wstring();
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = file.c_str();
  info.lpParameters = L"";
  info.nShow = SW_SHOWNORMAL;
  const bool started = ShellExecuteExW(&info) && info.hProcess != nullptr;
  if (!started) *error = GetLastError();
  if (previousLength > 0 && previousLength < 32768) SetCurrentDirectoryW(previous);
  return started ? info.hProcess : nullptr;
}

}  // namespace

namespace {

struct Box {
  std::size_t index = 0;  // in run->boxes
  ULONGLONG seen = 0;
  unsigned attempts = 0;
  ULONGLONG lastAttempt = 0;
};

// Reads each box a living process of the run shows, once, and closes it: by WM_CLOSE first, then,
// a second later each time, by its buttons. A box gone from the screen is taken as closed.
void LookForBoxes(const std::vector<Tracked>& tree, std::map<HWND, Box>* boxes, RecordedRun* run) {
  std::map<DWORD, std::string> owners;
  for (const Tracked& t : tree) {
    if (!t.record.ended) owners[t.record.id] = FileNameOf(t.record.image);
  }
  BoxSearch search{&owners, {}};
  EnumWindows(FindBoxes, reinterpret_cast<LPARAM>(&search));
  const ULONGLONG now = GetTickCount64();
  for (auto& [window, box] : *boxes) {
    if (!IsWindow(window) || !IsWindowVisible(window)) run->boxes[box.index].closed = true;
  }
  for (const auto& [window, owner] : search.found) {
    auto known = boxes->find(window);
    if (known == boxes->end()) {
      SeenBox seen;
      seen.program = owner;
      run->boxes.push_back(seen);
      Box box;
      box.index = run->boxes.size() - 1;
      box.seen = now;
      known = boxes->emplace(window, box).first;
    }
    Box& box = known->second;
    SeenBox& seen = run->boxes[box.index];
    // A box may be seen before its texts are set: they are read until they are there.
    if (seen.text.empty()) {
      seen.title = Utf8(TextOf(window));
      std::wstring text;
      EnumChildWindows(window, CollectText, reinterpret_cast<LPARAM>(&text));
      seen.text = Utf8(text);
    }
    const bool read = !seen.text.empty() || now - box.seen >= 1000;
    if (read && (box.attempts == 0 || now - box.lastAttempt >= 1000)) {
      CloseBox(window, box.attempts++);
      box.lastAttempt = now;
    }
  }
}

}  // namespace

RecordedRun ProcessWatch::Run(const RunStart& start, const WatchLimits& limits) {
  State& s = *state_;
  RecordedRun run;
  run.currentFolder = start.currentFolder.string();
  // What the job reported before this run is another run's: the news start now.
  JobNews news(s.port);

  const std::uint64_t base = Now();
  bool runInJob = s.inJob;
  const HANDLE started = StartProgram(start, s.how, s.job, &runInJob, &run.startError);
  if (started == nullptr) return run;
  // In a job of the run's own, whatever the job reports is the run's, whoever its parent was.
  const bool jobIsTheRuns = s.how == Start::kDirectly && runInJob;

  std::vector<Tracked> tree;  // tree[0] is ZelquorInstaller
  std::map<DWORD, std::size_t> byId;
  auto add = [&](HANDLE handle, DWORD id, unsigned long parent, bool byJob) {
    Tracked t;
    t.handle = handle;
    t.record.id = id;
    t.record.parentId = parent;
    const std::wstring image = ImageOf(handle);
    t.record.image = Utf8(image);
    t.record.subsystem =
        image.empty() ? Subsystem::kUnknown : ReadProgramFile(fs::path(image)).subsystem;
    FILETIME created = {}, exited = {}, kernel = {}, user = {};
    GetProcessTimes(handle, &created, &exited, &kernel, &user);
    // Wine reports a process's image and times only once the process has started running: they
    // are read again while it lives, and at its end.
    // A process that failed to start has no time of its own (Wine gives it one of long ago).
    const bool timed = CreatedSince(created, base);
    t.record.startMs = timed ? MsSince(base, Ticks(created)) : MsSince(base, Now());
    t.record.seenByJob = byJob;
    BOOL member = TRUE;
    if (s.inJob && IsProcessInJob(handle, s.job, &member) && !member) t.record.leftJob = true;
    byId[id] = tree.size();
    tree.push_back(t);
  };
  add(started, GetProcessId(started), GetCurrentProcessId(), false);

  // A new process belongs to the run when its parent does and it is no older than that parent.
  // `opened`: the handle the job's news came with, taken over; else it is opened here.
  auto consider = [&](DWORD id, bool byJob, HANDLE opened) {
    auto known = byId.find(id);
    if (known != byId.end()) {
      if (byJob) tree[known->second].record.seenByJob = true;
      if (opened != nullptr) CloseHandle(opened);
      return false;
    }
    const HANDLE handle = opened != nullptr ? opened : OpenToWatch(id);
    if (handle == nullptr) {
      if (byJob) ++run.unseen;
      return false;
    }
    const unsigned long parent = ParentOf(handle);
    auto parentEntry = byId.find(parent);
    FILETIME created = {}, exited = {}, kernel = {}, user = {};
    GetProcessTimes(handle, &created, &exited, &kernel, &user);
    FILETIME parentCreated = {}, unused = {};
    const bool parentKnown = parentEntry != byId.end() &&
                             GetProcessTimes(tree[parentEntry->second].handle, &parentCreated,
                                             &unused, &unused, &unused) &&
                             Ticks(parentCreated) != 0;
    if (byJob && jobIsTheRuns) {
      add(handle, id, parent, byJob);
      return true;
    }
    if (parentEntry == byId.end() || (parentKnown && CreatedSince(created, base) &&
                                      Ticks(created) + 200000 < Ticks(parentCreated))) {
      CloseHandle(handle);
      return false;
    }
    add(handle, id, parent, byJob);
    return true;
  };

  const ULONGLONG begun = GetTickCount64();
  ULONGLONG lastChange = begun;
  ULONGLONG launcherEnded = 0;
  ULONGLONG lastBoxLook = 0;
  std::map<HWND, Box> boxes;
  for (;;) {
    bool changed = false;
    for (const auto& [id, opened] : news.Take()) changed = consider(id, true, opened) || changed;
    // A job of the run's own names every process of it: the snapshot, a load on a slow machine's
    // Wine, is left out then.
    HANDLE snapshot =
        jobIsTheRuns ? INVALID_HANDLE_VALUE : CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot != INVALID_HANDLE_VALUE) {
      PROCESSENTRY32W entry = {};
      entry.dwSize = sizeof(entry);
      for (BOOL more = Process32FirstW(snapshot, &entry); more;
           more = Process32NextW(snapshot, &entry)) {
        if (byId.count(entry.th32ParentProcessID) != 0) {
          changed = consider(entry.th32ProcessID, false, nullptr) || changed;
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
        if (!image.empty()) t.record.subsystem = ReadProgramFile(fs::path(image)).subsystem;
      }
      if (WaitForSingleObject(t.handle, 0) == WAIT_OBJECT_0) {
        FILETIME created = {}, exited = {}, kernel = {}, user = {};
        GetProcessTimes(t.handle, &created, &exited, &kernel, &user);
        if (CreatedSince(created, base)) {
          t.record.startMs = MsSince(base, Ticks(created));
        }
        DWORD code = 0;
        GetExitCodeProcess(t.handle, &code);
        t.record.ended = true;
        t.record.endMs = Ticks(exited) != 0 ? MsSince(base, Ticks(exited)) : MsSince(base, Now());
        t.record.exitCode = code;
        changed = true;
      } else {
        anyAlive = true;
        msiexecAlive =
            msiexecAlive || _stricmp(FileNameOf(t.record.image).c_str(), "msiexec.exe") == 0;
      }
    }
    const ULONGLONG now = GetTickCount64();
    if (changed) lastChange = now;
    if (jobIsTheRuns && !anyAlive) {
      JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting = {};
      anyAlive = QueryInformationJobObject(s.job, JobObjectBasicAccountingInformation, &accounting,
                                           sizeof(accounting), nullptr) &&
                 accounting.ActiveProcesses != 0;
    }
    if (!anyAlive) {
      // News the job had sent while the tree was looked at is this run's too: a process that
      // started and ended in that time would otherwise be left out.
      news.Flush();
      bool late = false;
      for (const auto& [id, opened] : news.Take()) late = consider(id, true, opened) || late;
      if (!late) break;
      continue;
    }
    if (limits.closeBoxes && now - lastBoxLook >= 250) {
      lastBoxLook = now;
      LookForBoxes(tree, &boxes, &run);
    }
    const bool launcherAlive = !tree[0].record.ended;
    if (!launcherAlive && launcherEnded == 0) launcherEnded = now;
    if (launcherAlive && now - begun > limits.timeoutMs) {
      run.timedOut = true;
      break;
    }
    if (!launcherAlive && now - launcherEnded > limits.drainMs) break;
    const bool setupEnded = tree.size() > 1 && tree[1].record.ended;
    if (limits.settleMs != 0 && launcherAlive && setupEnded && !msiexecAlive &&
        now - lastChange > limits.settleMs) {
      std::map<DWORD, bool> wanted;
      for (std::size_t i = 1; i < tree.size(); ++i) {
        if (!tree[i].record.ended && !tree[i].record.closedByCheck)
          wanted[tree[i].record.id] = false;
      }
      EnumWindows(AskToClose, reinterpret_cast<LPARAM>(&wanted));
      for (const auto& [id, asked] : wanted) {
        if (asked) tree[byId[id]].record.closedByCheck = true;
      }
      lastChange = now;
    }
    // The job's next news ends the wait early: a new process is looked at as it starts.
    if (WaitForSingleObject(news.Arrived(), limits.pollMs) == WAIT_FAILED) Sleep(limits.pollMs);
  }
  // A box the check had asked to close is closed once it is gone, with its process or not.
  for (const auto& [window, box] : boxes) {
    if (box.attempts > 0 && (!IsWindow(window) || !IsWindowVisible(window))) {
      run.boxes[box.index].closed = true;
    }
  }
  // What is left is ended; it stays recorded as still running.
  if (jobIsTheRuns) TerminateJobObject(s.job, 1);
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
