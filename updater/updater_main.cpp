// ZelquorUpdater's entry: the application object on the real Windows.
#include "common/real_windows_api.h"
#include "framework/win_main.h"
#include "updater/updater_app.h"

namespace {
RealWindowsApi realWindows;  // holds no state: every call goes straight to Windows
}  // namespace

CPelmarinUpdaterApp theApp(realWindows);

extern "C" int __stdcall wWinMain(HINSTANCE__*, HINSTANCE__*, wchar_t*, int) {
  return AfxWinMain(theApp);
}
