#include "framework/dialog.h"

#include "framework/dc.h"
#include "framework/win_app.h"

using namespace win;

namespace {

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  if (control.m_hWnd == nullptr) control.m_hWnd = dx->m_pDlgWnd->GetDlgItem(id).m_hWnd;
}

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(WindowsApi& os, UINT templateId, CWnd* parent)
    : CWnd(os), m_nIDTemplate(templateId), m_pParentWnd(parent) {}

INT_PTR CDialog::DoModal() {
  const HWND parent = m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : nullptr;
  const INT_PTR result = Os().DialogBoxParamW(
      AfxGetResourceHandle(Os()), MAKEINTRESOURCEW(static_cast<WORD>(m_nIDTemplate)), parent,
      &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
  m_hWnd = nullptr;
  return result;
}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
  CDataExchange exchange(this, saveAndValidate);
  DoDataExchange(&exchange);
  return TRUE;
}

void CDialog::EndDialog(int result) { Os().EndDialog(m_hWnd, result); }

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  if (UpdateData(TRUE)) EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

INT_PTR CDialog::HandleInitDialog() {
  RECT before = {};
  GetWindowRect(&before);
  const BOOL result = OnInitDialog();
  RECT after = {};
  GetWindowRect(&after);
  // A dialog that OnInitDialog left where the template put it is centred on the screen.
  if (SameRect(before, after)) CenterWindow();
  return result;
}

INT_PTR ZQ_CALLBACK CDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CWinApp* app = AfxGetApp();
  if (app == nullptr) return FALSE;
  WindowsApi& os = app->Os();
  if (message == WM_INITDIALOG) {
    CDialog* dialog = reinterpret_cast<CDialog*>(lParam);
    dialog->m_hWnd = window;
    // Every later message finds the object here. A dialog whose object cannot be found could
    // never be answered, so it ends as one that could not be made.
    os.SetWindowLongPtrW(window, DWLP_USER, lParam);
    if (os.GetWindowLongPtrW(window, DWLP_USER) != lParam) {
      os.EndDialog(window, -1);
      return FALSE;
    }
    return dialog->HandleInitDialog();
  }
  // Messages that come before WM_INITDIALOG find no object: the dialog manager handles them.
  CDialog* dialog = reinterpret_cast<CDialog*>(os.GetWindowLongPtrW(window, DWLP_USER));
  if (dialog == nullptr) return FALSE;
  if (message == WM_NCDESTROY) {
    dialog->m_hWnd = nullptr;
    return FALSE;
  }
  LRESULT result = 0;
  return dialog->OnWndMsg(message, wParam, lParam, &result) ? result : FALSE;
}
