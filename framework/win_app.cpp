#include "framework/win_app.h"

#include <utility>

#include "framework/command_line_reader.h"

namespace {

CWinApp* currentApp = nullptr;

}  // namespace

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

CWinApp::CWinApp(WindowsApi& os, const win::WCHAR* appName)
    : m_pszAppName(appName), m_os(os), m_pOuterApp(currentApp) {
  currentApp = this;
}

CWinApp::~CWinApp() {
  if (currentApp == this) currentApp = m_pOuterApp;
}

CWinApp* AfxGetApp() { return currentApp; }

win::HINSTANCE AfxGetResourceHandle(WindowsApi& os) { return os.GetModuleHandleW(nullptr); }

win::BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return 0; }

void CWinApp::ParseCommandLine(CCommandLineInfo& info) {
  CommandLineReader reader(m_os.GetCommandLineW());
  CString argument;
  bool more = reader.Next(argument);
  while (more) {
    CString following;
    more = reader.Next(following);  // read ahead: the last argument is marked as such
    const bool isFlag =
        !argument.IsEmpty() && (argument.GetAt(0) == u'-' || argument.GetAt(0) == u'/');
    info.ParseParam(argument.GetString() + (isFlag ? 1 : 0), isFlag, !more);
    argument = std::move(following);
  }
}

void CWinApp::SetRegistryKey(const win::WCHAR* key) { m_pszRegistryKey = key; }

void AfxEnableControlContainer() {}
