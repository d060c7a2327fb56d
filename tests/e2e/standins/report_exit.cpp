// Starts the program under test and reports how it ended. A Linux exit status keeps only 8 bits,
// so the whole exit code is written to a file instead.
//
// Reads the program to run and its arguments from the two lines of "command.txt" (UTF-8) in the
// current folder, starts it through the shell there, waits, and writes "result.txt": the exit code
// in decimal on the first line, the number of dialog boxes it dismissed on the second, then the
// names of the "*.done" markers that existed at the moment the program ended, one a line.
//
// Programs that must already be running when the program under test starts are named in
// "running.txt" (UTF-8, one path relative to the current folder a line). Each is started first,
// and waited for until its "<path>.ready" marker exists. When the program under test has ended,
// "result.txt" gets a line for each of them: "survived PATH" when it is still running, else
// "terminated PATH TIME" when it has ended without its "<path>.done" marker, or "ended PATH TIME"
// when it ended on its own (TIME: its end in 100-nanosecond units of the system time). Then the
// survivors are ended.
//
// While it waits it plays the user who presses OK: a program the shell cannot start brings up the
// shell's error box, which would otherwise wait for ever.
#include <windows.h>

#include <shellapi.h>

#include <set>
#include <string>
#include <vector>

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

// Starts the programs of "running.txt" and waits until each is ready (at most 30 seconds each).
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
    for (int waited = 0; waited < 3000 && !Exists(path + L".ready"); ++waited) {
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

BOOL CALLBACK DismissDialog(HWND window, LPARAM dismissed) {
  wchar_t className[16] = {};
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != GetCurrentProcessId() && IsWindowVisible(window) &&
      GetClassNameW(window, className, 16) > 0 && lstrcmpW(className, L"#32770") == 0) {
    PostMessageW(window, WM_COMMAND, IDOK, 0);
    reinterpret_cast<std::set<HWND>*>(dismissed)->insert(window);
  }
  return TRUE;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  const std::string command = ReadAll(L"command.txt");
  const std::size_t lineEnd = command.find('\n');
  const std::wstring program = Widen(command.substr(0, lineEnd));
  std::wstring parameters = lineEnd == std::string::npos ? L"" : Widen(command.substr(lineEnd + 1));
  while (!parameters.empty() && (parameters.back() == L'\n' || parameters.back() == L'\r')) {
    parameters.pop_back();
  }

  SHELLEXECUTEINFOW start = {};
  start.cbSize = sizeof(start);
  start.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  start.lpVerb = L"open";
  start.lpFile = program.c_str();
  start.lpParameters = parameters.c_str();
  start.nShow = SW_SHOWNORMAL;
  const std::vector<RunningProgram> running = StartRunningPrograms();
  std::string result;
  if (!ShellExecuteExW(&start) || start.hProcess == nullptr) {
    result = "not started " + std::to_string(GetLastError()) + "\n";
  } else {
    std::set<HWND> dismissed;
    while (WaitForSingleObject(start.hProcess, 250) == WAIT_TIMEOUT) {
      EnumWindows(DismissDialog, reinterpret_cast<LPARAM>(&dismissed));
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(start.hProcess, &exitCode);
    result =
        std::to_string(exitCode) + "\n" + std::to_string(dismissed.size()) + "\n" + DoneMarkers();
    CloseHandle(start.hProcess);
  }
  result += ReportRunningPrograms(running);
  HANDLE file = CreateFileW(L"result.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(file, result.data(), static_cast<DWORD>(result.size()), &written, nullptr);
  CloseHandle(file);
  return 0;
}
