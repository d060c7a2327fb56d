// Witnesses the end of the Windows session: a restart that the program under test asks for ends
// only the Wine prefix's session, whose windowed processes get WM_QUERYENDSESSION and
// WM_ENDSESSION and are then ended.
//
// Started by the scenario runner before the program under test, in the scenario's folder. It
// keeps one hidden top-level window and appends each session message to "session.txt" there:
//   query            WM_QUERYENDSESSION (it agrees to end)
//   end 1            WM_ENDSESSION, the session ends
// It ends by itself on WM_CLOSE.
#include <windows.h>

namespace {

void Append(const char* line) {
  HANDLE file = CreateFileW(L"session.txt", FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, line, lstrlenA(line), &written, nullptr);
  CloseHandle(file);
}

LRESULT CALLBACK WitnessProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_QUERYENDSESSION:
      Append("query\n");
      return TRUE;
    case WM_ENDSESSION:
      Append(wParam ? "end 1\n" : "end 0\n");
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = WitnessProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = L"ZelquorSessionWitness";
  if (!RegisterClassW(&windowClass)) return 1;
  if (!CreateWindowW(L"ZelquorSessionWitness", L"session witness", WS_OVERLAPPEDWINDOW, 0, 0, 100,
                     100, nullptr, nullptr, instance, nullptr)) {
    return 1;
  }
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}
