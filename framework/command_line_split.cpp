#include "framework/command_line_split.h"

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// The program name: quoted up to the next quote, or up to the first blank.
std::u16string ReadProgramName(const char16_t*& p) {
  std::u16string name;
  if (*p == u'"') {
    for (++p; *p != u'\0' && *p != u'"'; ++p) name.push_back(*p);
    if (*p == u'"') ++p;
  } else {
    for (; *p != u'\0' && !IsBlank(*p); ++p) name.push_back(*p);
  }
  return name;
}

std::u16string ReadArgument(const char16_t*& p) {
  std::u16string argument;
  bool quoted = false;
  while (*p != u'\0' && (quoted || !IsBlank(*p))) {
    if (*p == u'\\') {
      std::size_t backslashes = 0;
      for (; *p == u'\\'; ++p) ++backslashes;
      if (*p == u'"') {
        argument.append(backslashes / 2, u'\\');
        if (backslashes % 2 == 1) {
          argument.push_back(u'"');
          ++p;
        }
      } else {
        argument.append(backslashes, u'\\');
      }
    } else if (*p == u'"') {
      ++p;
      if (quoted && *p == u'"') {
        argument.push_back(u'"');
        ++p;
      } else {
        quoted = !quoted;
      }
    } else {
      argument.push_back(*p++);
    }
  }
  return argument;
}

}  // namespace

std::vector<std::u16string> SplitCommandLine(win::LPCWSTR commandLine) {
  std::vector<std::u16string> arguments;
  if (commandLine == nullptr) return arguments;
  const char16_t* p = commandLine;
  arguments.push_back(ReadProgramName(p));
  for (;;) {
    while (IsBlank(*p)) ++p;
    if (*p == u'\0') break;
    arguments.push_back(ReadArgument(p));
  }
  return arguments;
}
