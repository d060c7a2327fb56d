#include "tests/fuzz/c_runtime_split.h"

namespace {

bool IsSeparator(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

std::vector<std::u16string> SplitLikeTheCRuntime(const std::u16string& commandLine) {
  // A sentinel NUL at the end lets every look-ahead below stay inside the string.
  const std::u16string line = commandLine + u'\0';
  std::size_t at = 0;

  std::u16string program;
  if (line[at] == u'"') {
    for (++at; line[at] != u'\0' && line[at] != u'"'; ++at) program.push_back(line[at]);
    if (line[at] == u'"') ++at;
  } else {
    for (; line[at] != u'\0' && !IsSeparator(line[at]); ++at) program.push_back(line[at]);
  }
  std::vector<std::u16string> result = {program};

  for (;;) {
    while (IsSeparator(line[at])) ++at;
    if (line[at] == u'\0') break;

    std::u16string argument;
    bool inQuotes = false;
    for (;;) {
      std::size_t backslashes = 0;
      while (line[at] == u'\\') {
        ++backslashes;
        ++at;
      }
      bool copyThis = true;
      if (line[at] == u'"') {
        if (backslashes % 2 == 0) {
          if (inQuotes && line[at + 1] == u'"') {
            ++at;  // the first of two quotes is dropped, the second copied
          } else {
            copyThis = false;
            inQuotes = !inQuotes;
          }
        }
        backslashes /= 2;
      }
      argument.append(backslashes, u'\\');
      if (line[at] == u'\0' || (!inQuotes && IsSeparator(line[at]))) break;
      if (copyThis) argument.push_back(line[at]);
      ++at;
    }
    result.push_back(argument);
  }
  return result;
}
