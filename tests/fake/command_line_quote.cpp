#include "tests/fake/command_line_quote.h"

std::u16string QuoteArgument(const std::u16string& argument) {
  if (!argument.empty() && argument.find_first_of(u" \t\"") == std::u16string::npos) {
    return argument;
  }
  std::u16string quoted = u"\"";
  std::size_t backslashes = 0;
  for (char16_t c : argument) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    quoted.append(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, u'\\');  // they stand before the closing quote
  quoted.push_back(u'"');
  return quoted;
}

std::u16string JoinArguments(const std::vector<std::u16string>& arguments) {
  std::u16string line;
  for (const std::u16string& argument : arguments) {
    if (!line.empty()) line += u" ";
    line += QuoteArgument(argument);
  }
  return line;
}

std::u16string BuildCommandLine(const std::u16string& program,
                                const std::vector<std::u16string>& arguments) {
  std::u16string line = u"\"" + program + u"\"";
  if (!arguments.empty()) line += u" " + JoinArguments(arguments);
  return line;
}
