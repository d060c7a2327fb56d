#include "tests/fake/updater_resources.h"

using namespace win;

SimDialogTemplate RestartPromptTemplate() {
  const DWORD child = WS_CHILD | WS_VISIBLE;
  SimDialogTemplate prompt;
  prompt.style = WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME | DS_SETFONT;
  prompt.exStyle = WS_EX_APPWINDOW;
  prompt.x = 0;
  prompt.y = 0;
  prompt.width = 284;
  prompt.height = 235;
  prompt.caption = u"Zelquor";
  prompt.pointSize = 10;
  prompt.weight = 400;
  prompt.italic = false;
  prompt.charset = 0;
  prompt.typeface = u"MS UI Gothic";
  prompt.controls = {
      {1011, u"Static", u"Windowsの再起動", child | WS_GROUP | SS_LEFT, 9, 10, 219, 31},
      {IDOK, u"Button", u"今すぐ再起動", child | BS_DEFPUSHBUTTON | WS_TABSTOP, 228, 214, 50, 15},
      {IDCANCEL, u"Button", u"キャンセル", child | BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED, 118,
       214, 50, 15},
      {1001, u"Static", u"アプリケーションの利用を開始するにはWindowsの再起動が必要です。",
       child | WS_GROUP | SS_LEFT, 7, 52, 267, 17},
      {1006, u"Static", u"", child | SS_ETCHEDHORZ, 0, 44, 285, 1},
      {1007, u"Static", u"", child | SS_ETCHEDHORZ, 0, 206, 285, 1},
      {3, u"Button", u"後で再起動", child | BS_PUSHBUTTON | WS_TABSTOP, 174, 214, 50, 15},
  };
  return prompt;
}

void AddUpdaterResources(SimulatedWindows& os) {
  os.AddDialogResource(kRestartPromptId, RestartPromptTemplate());
  os.AddBitmapResource(kBannerId, kBannerWidth, kBannerHeight, kBannerBitsPerPixel);
  os.AddIconResource(kProgramIconId);
}
