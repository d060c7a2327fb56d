#include "framework/command_line_reader.h"

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

CommandLineReader::CommandLineReader(win::LPCWSTR commandLine)
    : m_next(commandLine != nullptr ? commandLine : u"") {
  const win::WCHAR*& p = m_next;
  if (*p == u'"') {
    for (++p; *p != u'\0' && *p != u'"'; ++p) m_programName += *p;
    if (*p == u'"') ++p;
  } else {
    for (; *p != u'\0' && !IsBlank(*p); ++p) m_programName += *p;
  }
}

bool CommandLineReader::Next(CString& argument) {
  const win::WCHAR*& p = m_next;
  while (IsBlank(*p)) ++p;
  if (*p == u'\0') return false;
  argument = CString();
  bool quoted = false;
  while (*p != u'\0' && (quoted || !IsBlank(*p))) {
    if (*p == u'\\') {
      int backslashes = 0;
      for (; *p == u'\\'; ++p) ++backslashes;
      const bool beforeQuote = *p == u'"';
      for (int i = 0; i < (beforeQuote ? backslashes / 2 : backslashes); ++i) argument += u'\\';
      if (beforeQuote && backslashes % 2 == 1) {
        argument += u'"';
        ++p;
      }
    } else if (*p == u'"') {
      ++p;
      if (quoted && *p == u'"') {
        argument += u'"';
        ++p;
      } else {
        quoted = !quoted;
      }
    } else {
      argument += *p++;
    }
  }
  return true;
}
