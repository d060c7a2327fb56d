#include "framework/command_line_info.h"

void CCommandLineInfo::ParseParam(const win::WCHAR* param, win::BOOL isFlag, win::BOOL) {
  if (isFlag || !m_strFileName.IsEmpty()) return;
  m_strFileName = param;
  m_nShellCommand = FileOpen;
}

void CCommandLineInfo::ParseParam(const char* param, win::BOOL isFlag, win::BOOL isLast) {
  const CString wide(param);
  ParseParam(wide.GetString(), isFlag, isLast);
}
