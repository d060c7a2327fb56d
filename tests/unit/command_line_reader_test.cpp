// Splitting a command line by the Windows C runtime's rules, and quoting for it.
#include "framework/command_line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fake/command_line_quote.h"
#include "tests/fake/test_text.h"

namespace {

std::vector<std::u16string> SplitCommandLine(const char16_t* line) {
  CommandLineReader reader(line);
  std::vector<std::u16string> arguments = {ToU16(reader.ProgramName())};
  for (CString argument; reader.Next(argument);) arguments.push_back(ToU16(argument));
  return arguments;
}

struct SplitCase {
  const char* name;
  std::u16string line;
  std::vector<std::u16string> expected;
};

void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }

const SplitCase kCases[] = {
    {"program only", u"C:\\p.exe", {u"C:\\p.exe"}},
    {"quoted program with blanks",
     u"\"C:\\Program Files\\p.exe\" a",
     {u"C:\\Program Files\\p.exe", u"a"}},
    {"program name keeps backslashes before a quote", u"\"C:\\dir\\\\\" a", {u"C:\\dir\\\\", u"a"}},
    {"blanks and tabs separate", u"p  a\t\tb ", {u"p", u"a", u"b"}},
    {"quotes group", u"p \"a b\" c\"d e\"f", {u"p", u"a b", u"cd ef"}},
    {"empty quoted argument", u"p \"\" x", {u"p", u"", u"x"}},
    {"backslashes without a quote are literal", u"p C:\\a\\\\b\\", {u"p", u"C:\\a\\\\b\\"}},
    {"even backslashes before a quote", u"p a\\\\\"b c\"", {u"p", u"a\\b c"}},
    {"odd backslashes before a quote", u"p a\\\"b", {u"p", u"a\"b"}},
    {"doubled quote inside quotes", u"p \"a\"\"b\"", {u"p", u"a\"b"}},
    {"quoted folder ending in a backslash", u"p \"C:\\dir\\\\\"", {u"p", u"C:\\dir\\"}},
    {"unclosed quote runs to the end", u"p \"a b", {u"p", u"a b"}},
    {"Japanese",
     u"p /install \"C:\\新しい フォルダー\\設定.exe\"",
     {u"p", u"/install", u"C:\\新しい フォルダー\\設定.exe"}},
};

class Split : public testing::TestWithParam<SplitCase> {};

TEST_P(Split, GivesTheArguments) {
  EXPECT_EQ(SplitCommandLine(GetParam().line.c_str()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Lines, Split, testing::ValuesIn(kCases));

TEST(Split, QuotingRoundTrips) {
  const std::vector<std::u16string> arguments = {
      u"plain", u"",       u"with blank",        u"C:\\dir\\", u"C:\\dir with blank\\",
      u"a\"b",  u"a\\\"b", u"\\\\server\\share", u"tab\there", u"末尾\\\\"};
  const std::vector<std::u16string> split =
      SplitCommandLine(BuildCommandLine(u"C:\\Program Files\\p.exe", arguments).c_str());
  ASSERT_EQ(split.size(), arguments.size() + 1);
  EXPECT_EQ(split[0], u"C:\\Program Files\\p.exe");
  EXPECT_EQ(std::vector<std::u16string>(split.begin() + 1, split.end()), arguments);
}

}  // namespace
