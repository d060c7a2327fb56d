#include "framework/wnd.h"

#include "framework/gdi_object.h"

using namespace win;

IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

int CWnd::GetDlgCtrlID() const { return Os().GetDlgCtrlID(m_hWnd); }

CWnd CWnd::GetDlgItem(int id) const { return CWnd(Os(), Os().GetDlgItem(m_hWnd, id)); }

void CWnd::SetWindowText(LPCWSTR text) { Os().SetWindowTextW(m_hWnd, text); }

void CWnd::GetWindowRect(RECT* rect) const { Os().GetWindowRect(m_hWnd, rect); }

void CWnd::GetClientRect(RECT* rect) const { Os().GetClientRect(m_hWnd, rect); }

void CWnd::ScreenToClient(RECT* rect) const {
  POINT topLeft = {rect->left, rect->top};
  POINT bottomRight = {rect->right, rect->bottom};
  Os().ScreenToClient(m_hWnd, &topLeft);
  Os().ScreenToClient(m_hWnd, &bottomRight);
  *rect = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
  Os().MoveWindow(m_hWnd, x, y, width, height, repaint);
}

BOOL CWnd::IsIconic() const { return Os().IsIconic(m_hWnd); }

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon) {
  return reinterpret_cast<HICON>(
      SendMessage(WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

HFONT CWnd::GetFont() const { return reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)); }

void CWnd::SetFont(CFont* font, BOOL redraw) {
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font->m_hObject), redraw);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
  return Os().SendMessageW(m_hWnd, message, wParam, lParam);
}

void CWnd::CenterWindow() {
  RECT window = {};
  RECT area = {};
  if (!Os().GetWindowRect(m_hWnd, &window) ||
      !Os().SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0)) {
    return;
  }
  const LONG width = window.right - window.left;
  const LONG height = window.bottom - window.top;
  LONG x = area.left + (area.right - area.left - width) / 2;
  LONG y = area.top + (area.bottom - area.top - height) / 2;
  // A window larger than the work area keeps its top left corner (and caption) on screen.
  if (x + width > area.right) x = area.right - width;
  if (x < area.left) x = area.left;
  if (y + height > area.bottom) y = area.bottom - height;
  if (y < area.top) y = area.top;
  // Moving keeps the window's place in the Z order and does not activate it.
  Os().MoveWindow(m_hWnd, x, y, width, height, TRUE);
}

void CWnd::OnPaint() { Default(); }

HBRUSH CWnd::OnCtlColor(CDC*, CWnd*, UINT) {
  Default();
  return nullptr;
}

bool CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  UINT code = 0;
  UINT id = 0;
  UINT entryMessage = message;
  if (message == WM_COMMAND) {
    code = HIWORD(wParam);
    id = LOWORD(wParam);
  } else if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
    entryMessage = WM_CTLCOLOR;
  }
  for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr; map = map->pBaseMap) {
    for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->pfn != nullptr; ++entry) {
      if (entry->nMessage != entryMessage || entry->nCode != code || entry->nID != id) continue;
      // A handler may send further messages to its own window: each keeps its own request.
      const bool outerAsked = m_bDefaultAsked;
      m_bDefaultAsked = false;
      *result = entry->pfn(this, message, wParam, lParam);
      const bool defaultAsked = m_bDefaultAsked;
      m_bDefaultAsked = outerAsked;
      return !defaultAsked;
    }
  }
  return false;
}
