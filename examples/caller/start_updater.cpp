// A product that starts ZelquorUpdater: a small window program, as the product is, that starts the
// update elevated with the person's own data folder and keeps its window answering meanwhile, so
// that the updater's WM_CLOSE closes it. Build it with the line in docs/starting-the-updater.md.
//   start_updater.exe [updater]     the updater's path; ZelquorUpdater.exe beside this program
// It traces what it does with OutputDebugStringW (DebugView; under Wine, WINEDEBUG=warn+seh).
#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <string>

namespace {

void Trace(const std::wstring& text) { OutputDebugStringW((L"start_updater: " + text).c_str()); }

void Tell(HWND window, const std::wstring& text) {
  Trace(text);
  MessageBoxW(window, text.c_str(), L"Zelquor update", MB_OK | MB_ICONINFORMATION);
}

// The person's own data folder, read by the product, which runs unelevated as the person. The
// elevated updater cannot find it: where an administrator typed their password at the consent
// prompt, its %APPDATA% is the administrator's.
std::wstring PersonsDataFolder() {
  PWSTR roaming = nullptr;
  std::wstring folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &roaming))) {
    // No trailing backslash: before a closing quote it would escape the quote.
    folder = std::wstring(roaming) + L"\\Zelquor";
  }
  CoTaskMemFree(roaming);
  return folder;
}

// A full path: an elevated start by a bare name would run whatever lies in the current folder.
std::wstring UpdaterPath() {
  int count = 0;
  PWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::wstring path = arguments != nullptr && count > 1 ? arguments[1] : L"";
  LocalFree(arguments);
  if (path.empty()) {
    wchar_t own[MAX_PATH];
    path.assign(own, GetModuleFileNameW(nullptr, own, MAX_PATH));
    path = path.substr(0, path.rfind(L'\\') + 1) + L"ZelquorUpdater.exe";
  }
  return path;
}

// Starts the updater elevated: the "runas" verb shows the consent prompt where needed. Returns its
// process (null when the shell handed back none), or null with the reason in *error:
// ERROR_CANCELLED (1223) when the person declined the consent prompt.
HANDLE StartUpdater(HWND window, DWORD* error) {
  const std::wstring folder = PersonsDataFolder();
  // A value of 260 characters or more makes the updater refuse its command line and do nothing.
  if (folder.empty() || folder.size() >= MAX_PATH) {
    *error = ERROR_PATH_NOT_FOUND;
    return nullptr;
  }
  // No /install: the updater runs ZelquorInstaller.exe from its own folder.
  const std::wstring updater = UpdaterPath(), parameters = L"/backupdir \"" + folder + L"\"";
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  info.hwnd = window;  // the consent prompt's owner
  info.lpVerb = L"runas";
  info.lpFile = updater.c_str();
  info.lpParameters = parameters.c_str();
  info.nShow = SW_SHOWNORMAL;
  *error = ShellExecuteExW(&info) ? ERROR_SUCCESS : GetLastError();
  Trace(L"started " + updater + L" " + parameters + L": error " + std::to_wstring(*error));
  return *error == ERROR_SUCCESS ? info.hProcess : nullptr;
}

// What the updater's end means while the product still runs: it closed nothing, so it did nothing.
void TellTheOutcome(HWND window, DWORD code) {
  if (code == 1618) {
    Tell(window,
         L"Another update is running on this computer (1618). Try again once it has ended.");
  } else {
    Tell(window, L"The update ended with " + std::to_wstring(code) + L" and did nothing.");
  }
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:  // from the person, or from the updater, which waits until it is handled
      Trace(L"WM_CLOSE");
      DestroyWindow(window);  // a product saves here, or in its exit path, quickly
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = MainWindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  // The class whose windows the updater closes.
  windowClass.lpszClassName = L"ZelquorMainFrameClass";
  RegisterClassExW(&windowClass);
  const HWND window =
      CreateWindowExW(0, windowClass.lpszClassName, L"Zelquor", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                      CW_USEDEFAULT, 480, 320, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return 1;
  ShowWindow(window, show);

  DWORD error = ERROR_SUCCESS;
  HANDLE updater = StartUpdater(window, &error);
  if (error == ERROR_CANCELLED) {
    Tell(window, L"The update was not started: it needs your consent. Zelquor goes on running.");
  } else if (error != ERROR_SUCCESS) {
    Tell(window, L"The update could not be started (error " + std::to_wstring(error) + L").");
  }

  // Never WaitForSingleObject here: the updater sends WM_CLOSE and waits until this thread has
  // handled it. MsgWaitForMultipleObjects returns for every message, sent ones too, and
  // PeekMessageW handles them.
  for (;;) {
    const DWORD handles = updater != nullptr ? 1 : 0;
    const DWORD woke = MsgWaitForMultipleObjects(handles, &updater, FALSE, INFINITE, QS_ALLINPUT);
    if (handles == 1 && woke == WAIT_OBJECT_0) {  // the updater ended while the product runs
      DWORD code = 0;
      const bool read = GetExitCodeProcess(updater, &code);
      CloseHandle(updater);
      updater = nullptr;
      if (read) TellTheOutcome(window, code);  // the whole code, not a shell's 8 bits of it
    }
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        if (updater != nullptr) CloseHandle(updater);
        Trace(L"ends with " + std::to_wstring(message.wParam));
        return static_cast<int>(message.wParam);
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}
