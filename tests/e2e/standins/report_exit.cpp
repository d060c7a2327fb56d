// Starts the program under test and reports how it ended. A Linux exit status keeps only 8 bits,
// so the whole exit code is written to a file instead.
//
// Reads the program to run and its arguments from the two lines of "command.txt" (UTF-8) in the
// current folder, starts it through the shell there, waits, and writes "result.txt": the exit code in
// decimal on the first line, the number of dialog boxes it dismissed on the second, then the names
// of the "*.done" markers that existed at the moment the program ended, one a line.
//
// While it waits it plays the user who presses OK: a program the shell cannot start brings up the
// shell's error box, which would otherwise wait for ever.
#include <windows.h>

#include <shellapi.h>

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
  HANDLE file = CreateFileW(L"result.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(file, result.data(), static_cast<DWORD>(result.size()), &written, nullptr);
  CloseHandle(file);
  return 0;
}
