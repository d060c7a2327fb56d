// The application object: one per program, its InitInstance does the program's work.
#pragma once

#include "common/windows_api.h"
#include "framework/afx_object.h"
#include "framework/afx_string.h"
#include "framework/command_line_info.h"
#include "framework/wnd.h"

class CWinApp : public CCmdTarget {
  DECLARE_DYNAMIC(CWinApp)
 public:
  // `os` is the Windows the program runs on: the real one in the shipped programs, a simulated one
  // in tests. A null `appName` leaves the name empty.
  explicit CWinApp(WindowsApi& os, const win::WCHAR* appName = nullptr);
  ~CWinApp() override;

  // The program's work. Returning false ends the program through ExitInstance.
  virtual win::BOOL InitInstance();
  // The program's exit code when it ends through the framework.
  virtual int ExitInstance();

  // Hands every argument after the program name to `info.ParseParam`, in order. A leading "-" or
  // "/" is stripped and makes the argument a flag; the final argument is marked last.
  void ParseCommandLine(CCommandLineInfo& info);

  // Records the registry key the program would keep its settings under. Nothing is stored: the
  // programs keep no settings.
  void SetRegistryKey(const win::WCHAR* key);

  WindowsApi& Os() { return m_os; }

  CString m_pszAppName;
  CString m_pszRegistryKey;
  CWnd* m_pMainWnd = nullptr;

 private:
  WindowsApi& m_os;
  CWinApp* m_pOuterApp;  // the application object made before this one, if it still exists
};

// The program's application object: the most recently made one that still exists (a test may run
// one program inside another's run). Window procedures reach the program's Windows through it.
CWinApp* AfxGetApp();

// The module whose resources the program's dialogs, bitmaps and icons come from: its own.
win::HINSTANCE AfxGetResourceHandle(WindowsApi& os);

// Does nothing: the programs host no ActiveX controls, so there is no container to enable.
void AfxEnableControlContainer();
