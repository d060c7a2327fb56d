#include "framework/command_line_info.h"

#include "common/text.h"

void CCommandLineInfo::ParseParam(const win::WCHAR* param, win::BOOL isFlag, win::BOOL) {
  if (isFlag || !m_strFileName.empty()) return;
  m_strFileName = param;
  m_nShellCommand = FileOpen;
}

void CCommandLineInfo::ParseParam(const char* param, win::BOOL isFlag, win::BOOL isLast) {
  const std::u16string wide = Utf8ToUtf16(param);
  ParseParam(wide.c_str(), isFlag, isLast);
}
