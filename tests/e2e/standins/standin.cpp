// A stand-in program for the end-to-end scenarios: an installer or setup program, or a program
// that is already running when the program under test starts (the product, a host of its
// library, an unrelated program). Programs under test start it without arguments, so it reads
// what to do from "<its own path>.standin" (UTF-8 lines):
//   exit N          end with code N (default 0)
//   crash           end by an access violation
//   sleep MS        live this long before ending (after its window has closed, if it has one)
//   child NAME      start NAME from its own folder, without arguments (may repeat)
//   wait_children   wait for its children before ending
//   outlive_siblings
//                   before ending, wait until the program that started it has ended and nothing
//                   else that program started still runs: a setup's helper that stays up until
//                   the installation it was started beside is over
//   wait_for MS N FILE
//                   before its sleep, wait until FILE exists in its own folder (what it must
//                   outlive has ended), at most MS milliseconds times ZELQUOR_TIME_SCALE (from
//                   its environment, as report_exit reads it), which only a broken run reaches:
//                   it then ends with N instead
//   library NAME    load the library NAME from its own folder (may repeat)
//   window CLASS    open a visible top-level window of class CLASS and handle its messages until
//                   it closes
//   on_close HOW    what the window does with WM_CLOSE: "close" (the default: it closes and the
//                   program ends), "ignore", "linger" (it closes; the program sleeps, then ends),
//                   or "save" (it closes; the program saves its settings, then ends)
//   save MS SIZE FILE
//                   with "on_close save": what it saves in its exit path, after its window has
//                   closed, as programs do: FILE made anew with SIZE bytes of settings
//                   (saved_settings.h), written in pieces of 1000 bytes over MS milliseconds
//   try_move        as it starts, try what a program of the user's would do to its file while it
//                   runs: open it for moving it aside (delete access, sharing everything); record
//                   "<own path>.movable" when that succeeds
//   check_backup N FOLDER
//                   end with N instead when, as it starts, "ZelquorBackup" in the temporary folder
//                   lacks a file of FOLDER or holds it with other bytes
//   package N NAME  end with N instead when, as it starts, NAME is not in its own folder, as a
//                   setup program that finds its package by its own path
//   package_relative N NAME
//                   the same, with NAME taken relative to the current folder, as a setup program
//                   that names its package by a relative path
// Built twice: as a GUI program (standin.exe) and as a console program (standin_console.exe).
// It records: "<own path>.ran" when it starts (holding the time), "<own path>.ready" once its
// libraries are loaded and its window is open, one line with the time in "<own path>.closes" for
// each WM_CLOSE, and "<own path>.done" just before it ends on its own. Times are the system time
// in 100-nanosecond units, in decimal.
#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "saved_settings.h"
#include "time_scale.h"

namespace {

std::wstring OwnPath() {
  std::wstring path(32768, L'\0');
  path.resize(GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size())));
  return path;
}

std::string ReadAll(const std::wstring& path) {
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string text;
  char buffer[4096];
  DWORD read = 0;
  while (::ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0) {
    text.append(buffer, read);
  }
  CloseHandle(file);
  return text;
}

std::string Now() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return std::to_string((static_cast<unsigned long long>(now.dwHighDateTime) << 32) |
                        now.dwLowDateTime);
}

// Writes `text` at the end of the file, which it makes when missing.
void Append(const std::wstring& path, const std::string& text) {
  HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

void Touch(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

std::wstring Widen(const std::string& text) {
  std::wstring wide(text.size(), L'\0');
  wide.resize(MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0],
                                  static_cast<int>(wide.size())));
  return wide;
}

bool SameBytes(const std::wstring& a, const std::wstring& b) {
  HANDLE first =
      CreateFileW(a.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE second =
      CreateFileW(b.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  bool same = first != INVALID_HANDLE_VALUE && second != INVALID_HANDLE_VALUE;
  static char one[1 << 16];
  static char other[1 << 16];
  while (same) {
    DWORD readOne = 0;
    DWORD readOther = 0;
    same = ::ReadFile(first, one, sizeof(one), &readOne, nullptr) &&
           ::ReadFile(second, other, sizeof(other), &readOther, nullptr) && readOne == readOther &&
           std::memcmp(one, other, readOne) == 0;
    if (readOne == 0) break;
  }
  if (first != INVALID_HANDLE_VALUE) CloseHandle(first);
  if (second != INVALID_HANDLE_VALUE) CloseHandle(second);
  return same;
}

// Whether every file under `data` has a copy with the same bytes at the same place under `backup`.
bool HoldsCopy(const std::wstring& data, const std::wstring& backup) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((data + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  bool holds = true;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      holds = HoldsCopy(data + L"\\" + name, backup + L"\\" + name);
    } else {
      holds = SameBytes(data + L"\\" + name, backup + L"\\" + name);
    }
  } while (holds && FindNextFileW(search, &found));
  FindClose(search);
  return holds;
}

std::wstring BackupFolder() {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  return std::wstring(temp) + L"ZelquorBackup";
}

// Waits until `path` exists, at most `ms` times the time scale; whether it came.
bool WaitForFile(const std::wstring& path, DWORD ms) {
  const DWORD bound = ms * TimeScale();
  const DWORD start = GetTickCount();
  while (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (GetTickCount() - start >= bound) return false;
    Sleep(20);
  }
  return true;
}

HANDLE Start(const std::wstring& program) {
  std::wstring commandLine = L"\"" + program + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process)) {
    return nullptr;
  }
  CloseHandle(process.hThread);
  return process.hProcess;
}

// What "on_close save" writes after the window has closed.
struct Saving {
  DWORD ms = 0;
  std::size_t size = 0;
  std::wstring file;
};

// Writes the settings a piece at a time, as a program that saves a little at a time is cut short
// when it is ended on the way: what it wrote stays, the rest is missing.
void Save(const Saving& saving) {
  constexpr std::size_t kPiece = 1000;
  const std::string text = SavedSettings(saving.size);
  HANDLE file = CreateFileW(saving.file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::size_t pieces = (text.size() + kPiece - 1) / kPiece;
  for (std::size_t piece = 0; piece < pieces; ++piece) {
    const std::size_t at = piece * kPiece;
    const DWORD length = static_cast<DWORD>(std::min(kPiece, text.size() - at));
    DWORD written = 0;
    WriteFile(file, text.data() + at, length, &written, nullptr);
    if (piece + 1 < pieces) Sleep(static_cast<DWORD>(saving.ms / pieces));
  }
  CloseHandle(file);
}

// The main window's part: what it does with WM_CLOSE and where it records it, and what its
// thread does ("thread" in the configuration).
struct Window {
  std::wstring self;
  std::string onClose = "close";
  std::string thread = "loop";
  DWORD askedMs = 0;
};

// Handles the thread's messages for `ms`, as a modal box's own loop does while the person looks at
// it.
void RunBoxLoop(DWORD ms) {
  const DWORD start = GetTickCount();
  for (DWORD passed; (passed = GetTickCount() - start) < ms;) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, ms - passed, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

// Files it must be able to replace: those it cannot open for writing are recorded as held.
void RecordHeld(const std::wstring& self, const std::wstring& folder,
                const std::vector<std::string>& files, const char* when) {
  for (const std::string& name : files) {
    HANDLE file = CreateFileW((folder + Widen(name)).c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      Append(self + L".held", std::string(when) + " " + name + "\n");
    } else {
      CloseHandle(file);
    }
  }
}

// A watchdog's part: starts `program` and waits until it is ready; then, for as long as it runs
// itself, starts it again `afterMs` after each end.
HANDLE StartWatched(const std::wstring& program) {
  HANDLE child = Start(program);
  for (int waited = 0; child != nullptr && waited < 60000; waited += 10) {
    if (GetFileAttributesW((program + L".ready").c_str()) != INVALID_FILE_ATTRIBUTES) break;
    Sleep(10);
  }
  return child;
}

void Watch(const std::wstring& program, HANDLE child, DWORD afterMs) {
  while (child != nullptr) {
    WaitForSingleObject(child, INFINITE);
    CloseHandle(child);
    Sleep(afterMs);
    child = Start(program);
  }
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  const auto* state = reinterpret_cast<const Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_CLOSE && state != nullptr) {
    Append(state->self + L".closes", Now() + "\n");
    if (state->thread == "stalls_in_close") Sleep(600000);
    if (state->thread == "asks_in_close") RunBoxLoop(state->askedMs);
    if (state->onClose == "ignore") return 0;
    // A program that closes ends at once; record it first, so that what an updater does to the
    // ending process afterwards does not change what the scenario sees.
    if (state->onClose == "close") Touch(state->self + L".done");
    DestroyWindow(window);
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Opens the window and handles its messages until it is destroyed.
void RunWindow(const std::wstring& className, Window& state) {
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = className.c_str();
  if (!RegisterClassExW(&windowClass)) return;
  HWND window =
      CreateWindowExW(0, className.c_str(), L"stand-in", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                      CW_USEDEFAULT, 320, 200, nullptr, nullptr, windowClass.hInstance, &state);
  if (window == nullptr) return;
  // Shown, as a program's main window is: a person can see it, and close it.
  ShowWindow(window, SW_SHOWNORMAL);
  Touch(state.self + L".ready");
  // As the updater it started would: nothing it waits for comes while the update runs.
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (state.thread == "stalls") Sleep(600000);
  if (state.thread == "waits_blocked") WaitForSingleObject(never, INFINITE);
  MSG message;
  if (state.thread == "waits_pumping") {
    for (;;) {
      MsgWaitForMultipleObjects(1, &never, FALSE, INFINITE, QS_ALLINPUT);
      bool quit = false;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        quit = quit || message.message == WM_QUIT;
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      if (quit) break;
    }
  }
  while (state.thread != "waits_pumping" && GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  CloseHandle(never);
}

ULONGLONG CreationTime(HANDLE process) {
  FILETIME created = {}, exited = {}, kernel = {}, user = {};
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  return (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// Whether a process other than this one runs that `parent` (made at `parentMade`) started: a
// process made before it only carries a reused id.
bool SiblingRuns(DWORD parent, ULONGLONG parentMade) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  bool runs = false;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more && !runs;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ParentProcessID != parent || entry.th32ProcessID == GetCurrentProcessId())
      continue;
    HANDLE sibling = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
    if (sibling == nullptr) continue;
    DWORD code = 0;
    runs = CreationTime(sibling) >= parentMade && GetExitCodeProcess(sibling, &code) &&
           code == STILL_ACTIVE;
    CloseHandle(sibling);
  }
  CloseHandle(snapshot);
  return runs;
}

// Waits for the end of the program that started this one, then for the end of everything else
// it started (which it has all started by the time it ends).
void OutliveSiblings() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return;
  DWORD parent = 0;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == GetCurrentProcessId()) parent = entry.th32ParentProcessID;
  }
  CloseHandle(snapshot);
  HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, parent);
  if (process == nullptr) return;
  const ULONGLONG parentMade = CreationTime(process);
  WaitForSingleObject(process, INFINITE);
  CloseHandle(process);
  while (SiblingRuns(parent, parentMade)) Sleep(50);
}

int Run() {
  const std::wstring self = OwnPath();
  const std::wstring folder = self.substr(0, self.rfind(L'\\') + 1);
  Append(self + L".ran", Now() + "\n");

  DWORD exitCode = 0;
  DWORD sleepMs = 0;
  bool crash = false;
  bool waitChildren = false;
  bool outliveSiblings = false;
  std::wstring windowClass;
  Window window{self};
  Saving saving;
  bool checkFailed = false;  // a failed check decides the code
  std::vector<HANDLE> children;
  std::wstring watched;
  DWORD watchAfterMs = 0;
  std::vector<std::string> replaces;
  std::wstring waitedFor;
  DWORD waitForMs = 0;
  DWORD codeWhenWaitedOut = 0;
  const std::string config = ReadAll(self + L".standin");
  std::size_t start = 0;
  while (start < config.size()) {
    std::size_t end = config.find('\n', start);
    if (end == std::string::npos) end = config.size();
    std::string line = config.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t blank = line.find(' ');
    const std::string word = line.substr(0, blank);
    const std::string value = blank == std::string::npos ? "" : line.substr(blank + 1);
    if (word == "exit" && !checkFailed) exitCode = static_cast<DWORD>(std::stoul(value));
    if (word == "sleep") sleepMs = static_cast<DWORD>(std::stoul(value));
    if (word == "crash") crash = true;
    if (word == "wait_children") waitChildren = true;
    if (word == "outlive_siblings") outliveSiblings = true;
    if (word == "library") LoadLibraryW((folder + Widen(value)).c_str());
    if (word == "window") windowClass = Widen(value);
    if (word == "on_close") window.onClose = value;
    if (word == "thread") {
      const std::size_t blank = value.find(' ');
      window.thread = value.substr(0, blank);
      if (blank != std::string::npos)
        window.askedMs = static_cast<DWORD>(std::stoul(value.substr(blank + 1)));
    }
    if (word == "watch") {
      const std::size_t nameAt = value.find(' ') + 1;
      watchAfterMs = static_cast<DWORD>(std::stoul(value.substr(0, nameAt - 1)));
      watched = folder + Widen(value.substr(nameAt));
    }
    if (word == "replaces") replaces.push_back(value);
    if (word == "wait_for") {
      const std::size_t codeAt = value.find(' ') + 1;
      const std::size_t nameAt = value.find(' ', codeAt) + 1;
      waitForMs = static_cast<DWORD>(std::stoul(value.substr(0, codeAt - 1)));
      codeWhenWaitedOut = static_cast<DWORD>(std::stoul(value.substr(codeAt, nameAt - 1 - codeAt)));
      waitedFor = folder + Widen(value.substr(nameAt));
    }
    if (word == "save") {
      const std::size_t sizeAt = value.find(' ') + 1;
      const std::size_t fileAt = value.find(' ', sizeAt) + 1;
      saving.ms = static_cast<DWORD>(std::stoul(value.substr(0, sizeAt - 1)));
      saving.size = static_cast<std::size_t>(std::stoul(value.substr(sizeAt, fileAt - 1 - sizeAt)));
      saving.file = Widen(value.substr(fileAt));
    }
    if (word == "try_move") {
      HANDLE file =
          CreateFileW(self.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
      if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        Touch(self + L".movable");
      }
    }
    if (word == "check_backup") {
      const std::size_t folderAt = value.find(' ');
      if (!HoldsCopy(Widen(value.substr(folderAt + 1)), BackupFolder())) {
        exitCode = static_cast<DWORD>(std::stoul(value.substr(0, folderAt)));
        checkFailed = true;
      }
    }
    if (word == "package" || word == "package_relative") {
      const std::size_t nameAt = value.find(' ');
      const std::wstring name = Widen(value.substr(nameAt + 1));
      const std::wstring path = word == "package" ? folder + name : name;
      if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        exitCode = static_cast<DWORD>(std::stoul(value.substr(0, nameAt)));
        checkFailed = true;
      }
    }
    if (word == "child") {
      HANDLE child = Start(folder + Widen(value));
      if (child != nullptr) children.push_back(child);
    }
  }
  RecordHeld(self, folder, replaces, "start");
  HANDLE watchedChild = watched.empty() ? nullptr : StartWatched(watched);
  if (windowClass.empty()) {
    Touch(self + L".ready");
    Watch(watched, watchedChild, watchAfterMs);
  } else {
    RunWindow(windowClass, window);
    if (window.onClose == "save") Save(saving);
  }
  if (waitChildren) {
    for (HANDLE child : children) WaitForSingleObject(child, INFINITE);
  }
  for (HANDLE child : children) CloseHandle(child);
  if (outliveSiblings) OutliveSiblings();
  if (!waitedFor.empty() && !WaitForFile(waitedFor, waitForMs)) exitCode = codeWhenWaitedOut;
  Sleep(sleepMs);
  RecordHeld(self, folder, replaces, "end");
  Touch(self + L".done");
  if (crash) RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
  return static_cast<int>(exitCode);
}

}  // namespace

#ifdef ZELQUOR_CONSOLE_STANDIN
int wmain() { return Run(); }
#else
int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) { return Run(); }
#endif
