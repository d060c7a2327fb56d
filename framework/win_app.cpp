#include "framework/win_app.h"

#include <vector>

#include "framework/command_line_split.h"

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

CWinApp::CWinApp(WindowsApi& os, const win::WCHAR* appName)
    : m_pszAppName(appName != nullptr ? appName : u""), m_os(os) {}

win::BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return 0; }

void CWinApp::ParseCommandLine(CCommandLineInfo& info) {
  const std::vector<std::u16string> arguments = SplitCommandLine(m_os.GetCommandLineW());
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::u16string& argument = arguments[i];
    const bool isFlag = !argument.empty() && (argument[0] == u'-' || argument[0] == u'/');
    const bool isLast = i + 1 == arguments.size();
    info.ParseParam(argument.c_str() + (isFlag ? 1 : 0), isFlag, isLast);
  }
}

void CWinApp::SetRegistryKey(const win::WCHAR* key) { m_pszRegistryKey = key; }

void AfxEnableControlContainer() {}
