#include "updater/updater_app.h"

#include "common/common_controls.h"
#include "common/product.h"
#include "common/run_and_wait.h"
#include "common/signature_check.h"
#include "updater/backup.h"
#include "updater/command_line_info.h"
#include "updater/product_stopper.h"
#include "updater/restart_prompt.h"
#include "updater/update_lock.h"
#include "updater/updater_names.h"
#include "updater/windows_restart.h"

using namespace win;

const CString g_strMainFrameClass = kMainFrameClassName;

IMPLEMENT_DYNAMIC(CPelmarinUpdaterApp, CWinApp)

BEGIN_MESSAGE_MAP(CPelmarinUpdaterApp, CWinApp)
END_MESSAGE_MAP()

CPelmarinUpdaterApp::CPelmarinUpdaterApp(WindowsApi& os, SignerName signer)
    : CWinApp(os), m_strProductTag(kProductName), m_expectedSigner(signer) {
  m_strProductTag.Replace(u' ', u'_');
}

BOOL CPelmarinUpdaterApp::InitInstance() {
  WindowsApi& os = Os();
  // A ".local" folder beside the updater would give it Common Controls of the user's making: the
  // run ends as for a rejected command line, with 0 and nothing done.
  if (!LoadCommonControls(os)) return FALSE;
  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES};
  os.InitCommonControlsEx(&controls);
  CWinApp::InitInstance();
  AfxEnableControlContainer();
  SetRegistryKey(kRegistryKey);

  CPmUpdaterCommandLineInfo commandLine(os);
  ParseCommandLine(commandLine);
  if (commandLine.m_bError) return FALSE;

  // One update at a time: one that finds another running does nothing at all. The lock is held
  // to the end, the restart prompt included, and let go of before the process ends.
  UpdateLock lock(os);
  if (!lock.TakeUnlessHeld()) os.ExitProcess(ERROR_INSTALL_ALREADY_RUNNING);
  const DWORD exitCode = Update(commandLine);
  lock.Release();
  os.ExitProcess(exitCode);
  return FALSE;  // not reached: ExitProcess does not return
}

DWORD CPelmarinUpdaterApp::Update(CPmUpdaterCommandLineInfo& commandLine) {
  WindowsApi& os = Os();
  if (!commandLine.GetInstallerPath()) return 0;

  // Best effort: the installer runs whatever these achieve.
  StopProduct(os, g_strMainFrameClass, m_strProductTag);
  if (commandLine.GetBackupDir()) BackUpUserData(os, commandLine.m_szBackupDir);

  DWORD exitCode = 0;
  bool installed = false;
  if (os.PathFileExistsW(commandLine.m_szInstallerPath)) {
    // A signed release runs only an installer of its own signer, held from the check to its end;
    // one that fails the check counts as one that cannot be started.
    const CheckedProgram installer(os, commandLine.m_szInstallerPath, m_expectedSigner);
    installed =
        installer.MayRun() && RunAndWait(os, commandLine.m_szInstallerPath, false, &exitCode);
  }
  if (installed && exitCode == 0) OfferRestart();
  return exitCode;
}

void CPelmarinUpdaterApp::OfferRestart() {
  CPelmarinUpdaterDlg prompt(Os());
  m_pMainWnd = &prompt;
  // Only the restart-now button restarts; a prompt that cannot be shown restarts nothing. Whether
  // Windows took the request makes no difference to the exit code.
  if (prompt.DoModal() == IDOK) RestartWindows(Os());
  m_pMainWnd = nullptr;
}
