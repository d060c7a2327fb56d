// A window object. Windows of our own come with the first dialog; until then the application's
// main window stays empty.
#pragma once

#include "common/win_types.h"
#include "framework/afx_object.h"

class CWnd : public CCmdTarget {
  DECLARE_DYNAMIC(CWnd)
 public:
  win::HWND m_hWnd = nullptr;
};
