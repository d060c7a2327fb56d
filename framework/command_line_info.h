// The receiver of a program's arguments, one call per argument.
#pragma once

#include "common/win_types.h"
#include "framework/afx_object.h"
#include "framework/afx_string.h"

class CCommandLineInfo : public CObject {
 public:
  enum { FileNew, FileOpen };

  ~CCommandLineInfo() override = default;

  // `param` arrives without its leading "-" or "/" when `isFlag`; `isLast` marks the final
  // argument. The base keeps the first plain argument as the file to open and ignores switches.
  virtual void ParseParam(const win::WCHAR* param, win::BOOL isFlag, win::BOOL isLast);
  // Narrow arguments (UTF-8) are widened and handed to the wide overload.
  virtual void ParseParam(const char* param, win::BOOL isFlag, win::BOOL isLast);

  int m_nShellCommand = FileNew;
  CString m_strFileName;
};
