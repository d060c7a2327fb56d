// Reading a process's command line one argument at a time.
#pragma once

#include "common/win_types.h"
#include "framework/afx_string.h"

// Splits a command line by the rules of the Windows C runtime: the program name ends at the first
// blank or tab (or at its closing quote, with no escapes); arguments are separated by blanks and
// tabs; double quotes group; 2n backslashes before a quote give n backslashes and the quote's
// meaning, 2n+1 give n backslashes and a literal quote; "" inside quotes is a literal quote; other
// backslashes are literal.
class CommandLineReader {
 public:
  // Reads the program name at once.
  explicit CommandLineReader(win::LPCWSTR commandLine);

  const CString& ProgramName() const { return m_programName; }
  // The next argument, or false when there are no more.
  bool Next(CString& argument);

 private:
  const win::WCHAR* m_next;
  CString m_programName;
};
