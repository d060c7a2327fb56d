// A static control: text, a picture or a line in a dialog.
#pragma once

#include "framework/wnd.h"

class CStatic : public CWnd {
 public:
  using CWnd::CWnd;
};
