#include "framework/wnd.h"

IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)
