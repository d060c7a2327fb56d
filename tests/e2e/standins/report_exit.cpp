// Starts the program under test and reports how it ended. A Linux exit status keeps only 8 bits,
// so the whole exit code is written to a file instead.
//
// Reads the command line to run from "command.txt" (UTF-8) in the current folder, runs it there,
// waits, and writes "result.txt": the exit code in decimal on the first line, the number of
// dialog boxes it dismissed on the second, then the names of the "*.done" markers that existed at
// the moment the program ended, one a line.
//
// While it waits it plays the user who presses OK: a program the shell cannot start brings up the
// shell's error box, which would otherwise wait for ever.
#include <windows.h>

#include <set>
#include <string>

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

std::string Narrow(const std::wstring& text) {
  std::string narrow(text.size() * 4, '\0');
  narrow.resize(WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                    &narrow[0], static_cast<int>(narrow.size()), nullptr, nullptr));
  return narrow;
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
  std::string command = ReadAll(L"command.txt");
  while (!command.empty() && (command.back() == '\n' || command.back() == '\r')) command.pop_back();
  std::wstring commandLine(command.size() + 1, L'\0');
  commandLine.resize(MultiByteToWideChar(CP_UTF8, 0, command.data(),
                                         static_cast<int>(command.size()), &commandLine[0],
                                         static_cast<int>(commandLine.size())));

  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  std::string result;
  if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    result = "not started " + std::to_string(GetLastError()) + "\n";
  } else {
    std::set<HWND> dismissed;
    while (WaitForSingleObject(process.hProcess, 250) == WAIT_TIMEOUT) {
      EnumWindows(DismissDialog, reinterpret_cast<LPARAM>(&dismissed));
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    result =
        std::to_string(exitCode) + "\n" + std::to_string(dismissed.size()) + "\n" + DoneMarkers();
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  HANDLE file = CreateFileW(L"result.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(file, result.data(), static_cast<DWORD>(result.size()), &written, nullptr);
  CloseHandle(file);
  return 0;
}
