// Dialogs made from a template among the program's resources, run modally.
#pragma once

#include "common/win_types.h"
#include "common/windows_api.h"
#include "framework/wnd.h"

// What DoDataExchange works on: the dialog and the direction of the exchange.
class CDataExchange {
 public:
  CDataExchange(CWnd* dialog, win::BOOL saveAndValidate)
      : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}

  win::BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
};

// Binds `control` to the dialog's child window with the id `id`, once.
void DDX_Control(CDataExchange* dx, int id, CWnd& control);

class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)
 public:
  CDialog(WindowsApi& os, win::UINT templateId, CWnd* parent = nullptr);
  ~CDialog() override = default;

  // Shows the dialog and returns once it has ended: the code given to EndDialog (IDOK by OnOK,
  // IDCANCEL by OnCancel), or -1 when the dialog cannot be made.
  virtual win::INT_PTR DoModal();
  win::BOOL UpdateData(win::BOOL saveAndValidate = TRUE);
  void EndDialog(int result);

 protected:
  virtual void DoDataExchange(CDataExchange*) {}
  // Binds the controls (DoDataExchange). TRUE: the system gives the focus to the first control.
  virtual win::BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();

  DECLARE_MESSAGE_MAP()

 private:
  // The one dialog procedure of the framework: finds the dialog object and dispatches by its map.
  static win::INT_PTR ZQ_CALLBACK DialogProc(win::HWND window, win::UINT message,
                                             win::WPARAM wParam, win::LPARAM lParam);
  win::INT_PTR HandleInitDialog();

  win::UINT m_nIDTemplate;
  CWnd* m_pParentWnd;
};
