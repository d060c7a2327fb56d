#include "updater/command_line_info.h"

#include "common/product.h"
#include "common/text.h"
#include "framework/afx_string.h"
#include "updater/updater_names.h"

using namespace win;

CPmUpdaterCommandLineInfo::CPmUpdaterCommandLineInfo(WindowsApi& os) : m_os(os) {}

void CPmUpdaterCommandLineInfo::ParseParam(const WCHAR* param, BOOL isFlag, BOOL isLast) {
  if (m_bExpectInstallerPath) {
    m_bExpectInstallerPath = FALSE;
    if (!isFlag) {
      // A value that does not fit is rejected, never cut: a cut path names another program.
      if (!CopyWhole(m_szInstallerPath, MAX_PATH, param)) m_bError = TRUE;
      return;
    }
  } else if (m_bExpectBackupDir) {
    m_bExpectBackupDir = FALSE;
    if (!isFlag) {
      if (!CopyWhole(m_szBackupDir, MAX_PATH, param)) m_bError = TRUE;
      return;
    }
  } else if (!m_bInstallerPathSet && isFlag && !isLast && TextEquals(param, u"install")) {
    m_bExpectInstallerPath = TRUE;
    m_bInstallerPathSet = TRUE;
    return;
  } else if (!m_bBackupDirSet && isFlag && !isLast && TextEquals(param, u"backupdir")) {
    m_bExpectBackupDir = TRUE;
    m_bBackupDirSet = TRUE;
    return;
  }
  m_bError = TRUE;
}

BOOL CPmUpdaterCommandLineInfo::GetInstallerPath() {
  if (m_bInstallerPathSet) return TRUE;
  WCHAR path[MAX_PATH] = {};
  if (m_os.GetModuleFileNameW(nullptr, path, MAX_PATH) == 0) return FALSE;
  m_os.PathRemoveFileSpecW(path);
  if (m_os.PathAddBackslashW(path) == nullptr) return FALSE;
  CString installer = kInstallerFileName;
  installer.Replace(u' ', u'_');
  if (!AppendWhole(path, MAX_PATH, installer)) return FALSE;
  CopyWhole(m_szInstallerPath, MAX_PATH, path);
  m_bInstallerPathSet = TRUE;
  return TRUE;
}

BOOL CPmUpdaterCommandLineInfo::GetBackupDir() {
  if (m_bBackupDirSet) return TRUE;
  LPITEMIDLIST list = nullptr;
  if (m_os.SHGetSpecialFolderLocation(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, &list) != S_OK) {
    return FALSE;
  }
  WCHAR appData[MAX_PATH] = {};
  const BOOL found = m_os.SHGetPathFromIDListW(list, appData);
  m_os.ILFree(list);
  if (!found) return FALSE;
  const CString folder = CString(appData) + u"\\" + kProductName + u"\\";
  if (!CopyWhole(m_szBackupDir, MAX_PATH, folder)) return FALSE;
  m_bBackupDirSet = TRUE;
  return TRUE;
}
