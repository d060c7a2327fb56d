// Starts the program under test and reports how it ended. A Linux exit status keeps only 8 bits,
// so the whole exit code is written to a file instead.
//
// Reads "command.txt" (UTF-8) in the current folder: the program to run, its arguments, and what
// the person at the updater's restart prompt does: "later", "now", "enter" or "none" (the prompt
// must not appear; if it does all the same, the person presses restart later), or "keyboard"
// (someone at a real keyboard answers: the runner only looks). Further lines may follow:
//   installed FOLDER   list the files under FOLDER at the moment the program ends
//   quit CLASS MS      the person closes a window of class CLASS that appears while the program
//                      runs, MS milliseconds after it appeared
//   quit_after_box     ... and only once they have answered a box and it has gone: the program
//                      tells them something first, however long that takes
//   directory FOLDER   start the program in FOLDER as its current folder (by default, this one)
//   other_arguments ARGS
//                      the arguments of another run of the same program (an updater started twice)
//   other while MS NAME
//                      start that other run MS milliseconds after the stand-in NAME of the
//                      program's run has started (its "NAME.ran" marker), and write "other CODE"
//                      into "result.txt" once both have ended
//   other prompt       start that other run as the program's restart prompt shows, and answer the
//                      prompt once it has ended; "other CODE" as above
//   other_ended FILE   write FILE in this folder as soon as that "while" or "prompt" run has
//                      ended, for a stand-in that must stay up until then
//   other before       start that other run first, wait for its restart prompt and end it there, as
//                      a person does from the task manager; then start the program
// Starts the program through the shell there, waits, and writes "result.txt": the exit code in
// decimal on the first line, the number of error boxes it dismissed on the second, then the names
// of the "*.done" markers that existed at the moment the program ended, one a line, and "quit N"
// when the person closed N windows of the quit class while the program ran. Also
// "elapsed.txt", how long the program ran in milliseconds, and with "installed", "installed.txt":
// a line "PATH<tab>SIZE" for each file under FOLDER, PATH relative to it.
//
// Programs that must already be running when the program under test starts are named in
// "running.txt" (UTF-8, one path relative to the current folder a line). Each is started first,
// and waited for until its "<path>.ready" marker exists. When the program under test has ended,
// "result.txt" gets a line for each of them: "survived PATH" when it is still running, else
// "terminated PATH TIME" when it has ended without its "<path>.done" marker, or "ended PATH TIME"
// when it ended on its own (TIME: its end in 100-nanosecond units of the system time). Then the
// survivors are ended.
//
// While it waits it plays the user. It presses OK on error boxes (the shell's, or Windows
// Installer's), which would otherwise wait for ever. At the restart prompt (a dialog captioned
// "Zelquor") it first writes what it sees to "prompt.txt" (caption, whether there is a system menu,
// the restart-now, cancel and restart-later buttons with their enabled states and texts, and where
// the client area, the title and the message lie), then presses the chosen button as a user would.
//
// A restart ends the Wine prefix's session only. To witness it, "session_witness.exe" from the
// folder, if there, is started first; after the program has ended, the runner waits until the
// session's end has run its course and then closes the witness.
//
// Its own waits for other programs (a running program's ready marker, the witness's window, the
// session's end) are those of a machine as fast as the host; ZELQUOR_TIME_SCALE=N in its
// environment makes each N times as long, for a slower one (an emulated machine).
#include <windows.h>

#include <shellapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cwchar>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "time_scale.h"

namespace {

std::string ReadAll(const wchar_t* path) {
  HANDLE file =
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string text;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0)
    text.append(buffer, read);
  CloseHandle(file);
  return text;
}

std::wstring Widen(const std::string& text) {
  std::wstring wide(text.size() + 1, L'\0');
  wide.resize(MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0],
                                  static_cast<int>(wide.size())));
  return wide;
}

std::string Narrow(const std::wstring& text) {
  std::string narrow(text.size() * 4, '\0');
  narrow.resize(WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                    &narrow[0], static_cast<int>(narrow.size()), nullptr, nullptr));
  return narrow;
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

struct RunningProgram {
  std::wstring path;
  HANDLE process;
};

// Starts the programs of "running.txt" and waits until each is ready (at most 30 seconds each, on
// the host).
std::vector<RunningProgram> StartRunningPrograms() {
  std::vector<RunningProgram> programs;
  const std::string list = ReadAll(L"running.txt");
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = list.find('\n', start);
    if (end == std::string::npos) end = list.size();
    const std::wstring path = Widen(list.substr(start, end - start));
    start = end + 1;
    if (path.empty()) continue;
    std::wstring commandLine = L"\"" + path + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(path.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
      continue;
    }
    CloseHandle(process.hThread);
    for (DWORD waited = 0; waited < 3000 * TimeScale() && !Exists(path + L".ready"); ++waited) {
      if (WaitForSingleObject(process.hProcess, 10) != WAIT_TIMEOUT) break;
    }
    programs.push_back({path, process.hProcess});
  }
  return programs;
}

// What became of the programs that were running before, as lines of "result.txt"; ends the ones
// still running.
std::string ReportRunningPrograms(const std::vector<RunningProgram>& programs) {
  std::string lines;
  for (const RunningProgram& program : programs) {
    if (WaitForSingleObject(program.process, 0) == WAIT_TIMEOUT) {
      lines += "survived " + Narrow(program.path) + "\n";
      TerminateProcess(program.process, 0);
    } else {
      FILETIME created, exited, kernel, user;
      GetProcessTimes(program.process, &created, &exited, &kernel, &user);
      const unsigned long long time =
          (static_cast<unsigned long long>(exited.dwHighDateTime) << 32) | exited.dwLowDateTime;
      const char* const how = Exists(program.path + L".done") ? "ended " : "terminated ";
      lines += how + Narrow(program.path) + " " + std::to_string(time) + "\n";
    }
    CloseHandle(program.process);
  }
  return lines;
}

std::string DoneMarkers() {
  std::string names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(L"*.done", &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    names += Narrow(found.cFileName) + "\n";
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

void WriteAll(const wchar_t* path, const std::string& text) {
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

std::wstring WindowText(HWND window) {
  wchar_t text[512] = {};
  GetWindowTextW(window, text, 512);
  return text;
}

// Sizes of the files under `folder`, as "installed.txt" lines with paths below `prefix`.
std::string FileSizes(const std::wstring& folder, const std::wstring& prefix) {
  std::string lines;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return lines;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      lines += FileSizes(folder + L"\\" + name, prefix + name + L"\\");
    } else {
      const unsigned long long size =
          (static_cast<unsigned long long>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
      lines += Narrow(prefix + name) + "\t" + std::to_string(size) + "\n";
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return lines;
}

// Starts `program` through the shell, as a person's double-click does; null when it did not start.
HANDLE StartThroughTheShell(const std::wstring& program, const std::wstring& parameters,
                            const std::wstring& directory) {
  SHELLEXECUTEINFOW start = {};
  start.cbSize = sizeof(start);
  start.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  start.lpVerb = L"open";
  start.lpFile = program.c_str();
  start.lpParameters = parameters.c_str();
  start.lpDirectory = directory.empty() ? nullptr : directory.c_str();
  start.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&start)) return nullptr;
  return start.hProcess;
}

// Another run of the same program, which the person starts beside it.
struct OtherRun {
  std::wstring program;
  std::wstring directory;
  std::wstring arguments;
  std::string when;     // "while", "prompt", "before"; empty: none
  DWORD afterMs = 0;    // "while": after the stand-in's start
  std::wstring marker;  // "while": the stand-in's ".ran" marker
  DWORD markerSeenAt = 0;
  bool markerSeen = false;
  HANDLE process = nullptr;
  std::wstring endedFile;  // written once it has ended
  bool endedWritten = false;
};

// Writes the other run's "ended" file once it has ended.
void NoteWhenTheOtherRunEnded(OtherRun& other) {
  if (other.process == nullptr || other.endedWritten || other.endedFile.empty() ||
      WaitForSingleObject(other.process, 0) != WAIT_OBJECT_0) {
    return;
  }
  WriteAll(other.endedFile.c_str(), "");
  other.endedWritten = true;
}

// The person at the screen: what they answer at the prompt, and what they have done so far.
struct Person {
  OtherRun* other = nullptr;
  std::string choice;
  std::set<HWND> dismissed;       // error boxes
  std::map<HWND, DWORD> pressed;  // prompts answered, with the time of the last press
  // A window they close when they are done with it, how long after it appeared, and when each
  // such window appeared.
  std::wstring quitClass;
  DWORD quitAfterMs = 0;
  bool quitAfterBox = false;
  std::map<HWND, DWORD> appeared;
  std::set<HWND> quit;
};

// Closes the window of the quit class once it has been open long enough, as its close box does.
void QuitWhenDone(HWND window, Person& person) {
  if (person.quitAfterBox) {
    if (person.dismissed.empty()) return;
    for (HWND box : person.dismissed) {
      if (IsWindow(box)) return;
    }
  }
  const DWORD now = GetTickCount();
  auto seen = person.appeared.find(window);
  if (seen == person.appeared.end()) {
    person.appeared[window] = now;
  } else if (now - seen->second >= person.quitAfterMs) {
    PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    person.quit.insert(window);
    seen->second = now;  // and again after a while, should it stay
  }
}

void DescribePrompt(HWND prompt) {
  std::string seen = "caption " + Narrow(WindowText(prompt)) + "\n";
  const bool systemMenu = (GetWindowLongW(prompt, GWL_STYLE) & WS_SYSMENU) != 0;
  seen += std::string("system_menu ") + (systemMenu ? "1" : "0") + "\n";
  for (int id : {IDOK, IDCANCEL, 3}) {
    const HWND button = GetDlgItem(prompt, id);
    if (button == nullptr) continue;
    seen += "button " + std::to_string(id) + " " + (IsWindowEnabled(button) ? "1" : "0") + " " +
            Narrow(WindowText(button)) + "\n";
  }
  // Where it is, for a look at its picture: the client area on the screen, and the title's and
  // the message's and the rule's rectangles in it.
  RECT client = {};
  GetClientRect(prompt, &client);
  POINT origin = {0, 0};
  ClientToScreen(prompt, &origin);
  seen += "client " + std::to_string(origin.x) + " " + std::to_string(origin.y) + " " +
          std::to_string(client.right) + " " + std::to_string(client.bottom) + "\n";
  for (int id : {1011, 1001, 1006}) {
    RECT rect = {};
    GetWindowRect(GetDlgItem(prompt, id), &rect);
    MapWindowPoints(nullptr, prompt, reinterpret_cast<POINT*>(&rect), 2);
    seen += "control " + std::to_string(id) + " " + std::to_string(rect.left) + " " +
            std::to_string(rect.top) + " " + std::to_string(rect.right) + " " +
            std::to_string(rect.bottom) + "\n";
  }
  WriteAll(L"prompt.txt", seen);
}

void Press(HWND prompt, const std::string& choice) {
  if (choice == "enter") {
    // The key goes to the control that has the focus, as a key typed on the keyboard would.
    GUITHREADINFO thread = {};
    thread.cbSize = sizeof(thread);
    HWND focus = prompt;
    if (GetGUIThreadInfo(GetWindowThreadProcessId(prompt, nullptr), &thread) &&
        thread.hwndFocus != nullptr) {
      focus = thread.hwndFocus;
    }
    PostMessageW(focus, WM_KEYDOWN, VK_RETURN, 0x001C0001);
    PostMessageW(focus, WM_KEYUP, VK_RETURN, 0xC01C0001);
    return;
  }
  // A click on the button: BM_CLICK makes the button press and release itself.
  PostMessageW(GetDlgItem(prompt, choice == "now" ? IDOK : 3), BM_CLICK, 0, 0);
}

BOOL CALLBACK PlayTheUser(HWND window, LPARAM personParam) {
  Person& person = *reinterpret_cast<Person*>(personParam);
  wchar_t className[64] = {};
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == GetCurrentProcessId() || !IsWindowVisible(window) ||
      GetClassNameW(window, className, 64) == 0) {
    return TRUE;
  }
  if (!person.quitClass.empty() && person.quitClass == className) {
    QuitWhenDone(window, person);
    return TRUE;
  }
  if (lstrcmpW(className, L"#32770") != 0) return TRUE;
  if (WindowText(window) != L"Zelquor") {
    PostMessageW(window, WM_COMMAND, IDOK, 0);
    person.dismissed.insert(window);
    return TRUE;
  }
  // The prompt. A press that came too early to count is made again after a while.
  auto answered = person.pressed.find(window);
  if (answered == person.pressed.end()) {
    DescribePrompt(window);
  } else if (person.choice == "keyboard" || GetTickCount() - answered->second < 2000) {
    return TRUE;
  }
  person.pressed[window] = GetTickCount();
  if (person.choice == "keyboard") return TRUE;
  // A second run started while the prompt is open; the person answers once it has ended.
  OtherRun* other = person.other;
  if (other != nullptr && other->when == "prompt" && other->process == nullptr) {
    other->process = StartThroughTheShell(other->program, other->arguments, other->directory);
    if (other->process != nullptr) WaitForSingleObject(other->process, 60000 * TimeScale());
    NoteWhenTheOtherRunEnded(*other);
    person.pressed[window] = GetTickCount();
  }
  Press(window, person.choice == "none" ? "later" : person.choice);
  return TRUE;
}

// The restart prompt of the process `id`, if it shows.
struct PromptSearch {
  DWORD processId;
  HWND found;
};

BOOL CALLBACK FindPromptOf(HWND window, LPARAM searchParam) {
  auto& search = *reinterpret_cast<PromptSearch*>(searchParam);
  wchar_t className[64] = {};
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == search.processId && IsWindowVisible(window) &&
      GetClassNameW(window, className, 64) != 0 && lstrcmpW(className, L"#32770") == 0 &&
      WindowText(window) == L"Zelquor") {
    search.found = window;
    return FALSE;
  }
  return TRUE;
}

// The other run started first: it runs to its restart prompt, where the person ends it from the
// task manager (or, should no prompt come, after a minute).
void EndAnEarlierRunAtItsPrompt(const std::wstring& program, const OtherRun& other,
                                const std::wstring& directory) {
  const HANDLE earlier = StartThroughTheShell(program, other.arguments, directory);
  if (earlier == nullptr) return;
  PromptSearch search = {GetProcessId(earlier), nullptr};
  for (DWORD waited = 0; waited < 60000 * TimeScale() && search.found == nullptr; waited += 100) {
    if (WaitForSingleObject(earlier, 100) != WAIT_TIMEOUT) break;
    EnumWindows(FindPromptOf, reinterpret_cast<LPARAM>(&search));
  }
  TerminateProcess(earlier, 1);
  WaitForSingleObject(earlier, 10000 * TimeScale());
  CloseHandle(earlier);
}

// Waits for the other run to end (at most a minute on the host) and gives its "result.txt" line.
std::string OtherRunEnds(OtherRun& other) {
  if (other.process == nullptr) return "";
  std::string line;
  if (WaitForSingleObject(other.process, 60000 * TimeScale()) == WAIT_OBJECT_0) {
    NoteWhenTheOtherRunEnded(other);
    DWORD exitCode = 0;
    GetExitCodeProcess(other.process, &exitCode);
    line = "other " + std::to_string(exitCode) + "\n";
  }
  CloseHandle(other.process);
  other.process = nullptr;
  return line;
}

// The second run of "other while": started once the stand-in has been running long enough.
void StartASecondRunWhenDue(OtherRun& other) {
  if (other.when != "while" || other.process != nullptr) return;
  if (!other.markerSeen) {
    if (!Exists(other.marker)) return;
    other.markerSeen = true;
    other.markerSeenAt = GetTickCount();
  }
  if (GetTickCount() - other.markerSeenAt < other.afterMs) return;
  other.process = StartThroughTheShell(other.program, other.arguments, other.directory);
  if (other.process == nullptr) other.when = "";  // it could not start: nothing to report
}

HANDLE StartWitness() {
  if (GetFileAttributesW(L"session_witness.exe") == INVALID_FILE_ATTRIBUTES) return nullptr;
  wchar_t commandLine[] = L"session_witness.exe";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return nullptr;
  }
  CloseHandle(process.hThread);
  // Its window exists once its message loop waits.
  WaitForInputIdle(process.hProcess, 10000 * TimeScale());
  return process.hProcess;
}

// A restart request runs wineboot, which ends the session's windowed processes: wait until every
// wineboot has finished, then let the witness go.
void EndWitness(HANDLE witness) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (lstrcmpiW(entry.szExeFile, L"wineboot.exe") != 0) continue;
    HANDLE boot = OpenProcess(SYNCHRONIZE, FALSE, entry.th32ProcessID);
    if (boot == nullptr) continue;
    WaitForSingleObject(boot, 30000 * TimeScale());
    CloseHandle(boot);
  }
  CloseHandle(snapshot);
  const HWND window = FindWindowW(L"ZelquorSessionWitness", nullptr);
  if (window != nullptr) PostMessageW(window, WM_CLOSE, 0, 0);
  WaitForSingleObject(witness, 10000 * TimeScale());
  CloseHandle(witness);
}

// The blank-separated words of a line.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  std::vector<std::string> command = Lines(ReadAll(L"command.txt"));
  command.resize(std::max<std::size_t>(command.size(), 3));
  const std::wstring program = Widen(command[0]);
  const std::wstring parameters = Widen(command[1]);
  Person person;
  person.choice = command[2].empty() ? "none" : command[2];
  OtherRun other;
  person.other = &other;
  std::wstring installFolder;
  std::wstring directory;
  for (std::size_t i = 3; i < command.size(); ++i) {
    const std::string& line = command[i];
    if (line.rfind("installed ", 0) == 0) installFolder = Widen(line.substr(10));
    if (line.rfind("directory ", 0) == 0) directory = Widen(line.substr(10));
    if (line.rfind("other_arguments ", 0) == 0) other.arguments = Widen(line.substr(16));
    if (line.rfind("other_ended ", 0) == 0) other.endedFile = Widen(line.substr(12));
    if (line.rfind("other ", 0) == 0) {
      const std::vector<std::string> words = Words(line);
      other.when = words.size() > 1 ? words[1] : "";
      if (other.when == "while" && words.size() > 3) {
        other.afterMs = static_cast<DWORD>(std::stoul(words[2]));
        const std::string before = "other while " + words[2] + " ";
        other.marker = Widen(line.substr(before.size())) + L".ran";
      }
    }
    if (line == "quit_after_box") person.quitAfterBox = true;
    if (line.rfind("quit ", 0) == 0) {
      const std::size_t blank = line.rfind(' ');
      person.quitClass = Widen(line.substr(5, blank - 5));
      person.quitAfterMs = static_cast<DWORD>(std::stoul(line.substr(blank + 1)));
    }
  }
  other.program = program;
  other.directory = directory;
  HANDLE witness = StartWitness();

  const std::vector<RunningProgram> running = StartRunningPrograms();
  if (other.when == "before") EndAnEarlierRunAtItsPrompt(program, other, directory);
  std::string result;
  const DWORD started = GetTickCount();
  const HANDLE process = StartThroughTheShell(program, parameters, directory);
  if (process == nullptr) {
    result = "not started " + std::to_string(GetLastError()) + "\n";
  } else {
    while (WaitForSingleObject(process, 250) == WAIT_TIMEOUT) {
      EnumWindows(PlayTheUser, reinterpret_cast<LPARAM>(&person));
      StartASecondRunWhenDue(other);
      NoteWhenTheOtherRunEnded(other);
    }
    // What is installed at this moment, before a setup that runs on can change it.
    if (!installFolder.empty()) WriteAll(L"installed.txt", FileSizes(installFolder, L""));
    WriteAll(L"elapsed.txt", std::to_string(GetTickCount() - started) + "\n");
    DWORD exitCode = 0;
    GetExitCodeProcess(process, &exitCode);
    result = std::to_string(exitCode) + "\n" + std::to_string(person.dismissed.size()) + "\n" +
             DoneMarkers();
    if (!person.quit.empty()) result += "quit " + std::to_string(person.quit.size()) + "\n";
    result += OtherRunEnds(other);
    CloseHandle(process);
  }
  result += ReportRunningPrograms(running);
  WriteAll(L"result.txt", result);
  if (witness != nullptr) EndWitness(witness);
  return 0;
}
