// A window object: a window handle with the operations the programs use on it, and the dispatch of
// window messages through the class's message map.
#pragma once

#include "common/win_types.h"
#include "common/windows_api.h"
#include "framework/afx_object.h"

class CDC;
class CFont;

class CWnd : public CCmdTarget {
  DECLARE_DYNAMIC(CWnd)
 public:
  // `os` is the Windows the window lives in; `window` an existing window to work on.
  explicit CWnd(WindowsApi& os, win::HWND window = nullptr) : m_pOs(&os), m_hWnd(window) {}
  ~CWnd() override = default;

  WindowsApi& Os() const { return *m_pOs; }

  int GetDlgCtrlID() const;
  // The child window with the control id `id`; its handle is null when there is none.
  CWnd GetDlgItem(int id) const;
  void SetWindowText(win::LPCWSTR text);
  void GetWindowRect(win::RECT* rect) const;
  void GetClientRect(win::RECT* rect) const;
  // Both corners of `rect`, from screen to this window's client coordinates.
  void ScreenToClient(win::RECT* rect) const;
  void MoveWindow(int x, int y, int width, int height, win::BOOL repaint = TRUE);
  win::BOOL IsIconic() const;
  win::HICON SetIcon(win::HICON icon, win::BOOL bigIcon);
  win::HFONT GetFont() const;
  void SetFont(CFont* font, win::BOOL redraw = TRUE);
  win::LRESULT SendMessage(win::UINT message, win::WPARAM wParam = 0, win::LPARAM lParam = 0) const;
  // Centres the window on the screen's work area, keeping it inside.
  void CenterWindow();

 protected:
  // Handlers whose base behaviour is the system's: they ask for it with Default().
  void OnPaint();
  win::HBRUSH OnCtlColor(CDC* dc, CWnd* window, win::UINT ctlColor);

  // Leaves the message being handled to the system's default handling once the handler returns.
  void Default() { m_bDefaultAsked = true; }

  // Calls the handler that the message map chain names for the message. Returns false when there
  // is none or when it asked for the default handling; otherwise `result` is the handler's result.
  bool OnWndMsg(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, win::LRESULT* result);

 private:
  WindowsApi* m_pOs;
  bool m_bDefaultAsked = false;

 public:
  win::HWND m_hWnd;
};

// Message map entries of windows. The handlers have MFC's names and parameters; each macro makes
// the small function that calls the handler of the class whose map it stands in.
#define ON_WM_PAINT()                                                            \
  {win::WM_PAINT, 0, 0,                                                          \
   [](CCmdTarget* target, win::UINT, win::WPARAM, win::LPARAM) -> win::LRESULT { \
     static_cast<ThisClass*>(target)->OnPaint();                                 \
     return TRUE;                                                                \
   }},

#define ON_WM_QUERYDRAGICON()                                                                   \
  {win::WM_QUERYDRAGICON, 0, 0,                                                                 \
   [](CCmdTarget* target, win::UINT, win::WPARAM, win::LPARAM) -> win::LRESULT {                \
     return reinterpret_cast<win::LRESULT>(static_cast<ThisClass*>(target)->OnQueryDragIcon()); \
   }},

// Every WM_CTLCOLOR* message; the handler learns which from its CTLCOLOR_* type.
#define ON_WM_CTLCOLOR()                                                     \
  {win::WM_CTLCOLOR, 0, 0,                                                   \
   [](CCmdTarget* target, win::UINT message, win::WPARAM wParam,             \
      win::LPARAM lParam) -> win::LRESULT {                                  \
     ThisClass* self = static_cast<ThisClass*>(target);                      \
     CDC dc(self->Os(), reinterpret_cast<win::HDC>(wParam));                 \
     CWnd control(self->Os(), reinterpret_cast<win::HWND>(lParam));          \
     return reinterpret_cast<win::LRESULT>(                                  \
         self->OnCtlColor(&dc, &control, message - win::WM_CTLCOLORMSGBOX)); \
   }},

#define ON_COMMAND(id, memberFxn)                                                \
  {win::WM_COMMAND, 0, static_cast<win::UINT>(id),                               \
   [](CCmdTarget* target, win::UINT, win::WPARAM, win::LPARAM) -> win::LRESULT { \
     static_cast<ThisClass*>(target)->memberFxn();                               \
     return TRUE;                                                                \
   }},

#define ON_BN_CLICKED(id, memberFxn)                                             \
  {win::WM_COMMAND, win::BN_CLICKED, static_cast<win::UINT>(id),                 \
   [](CCmdTarget* target, win::UINT, win::WPARAM, win::LPARAM) -> win::LRESULT { \
     static_cast<ThisClass*>(target)->memberFxn();                               \
     return TRUE;                                                                \
   }},
