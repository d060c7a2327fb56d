// The framework's wide string.
#include "framework/afx_string.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "tests/fake/test_text.h"

namespace {

TEST(CString, GrowsAsTextIsAppended) {
  CString text;
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_EQ(text, u"");
  std::u16string expected;
  for (int i = 0; i < 300; ++i) {
    text += static_cast<char16_t>(u'a' + i % 26);
    expected += static_cast<char16_t>(u'a' + i % 26);
  }
  text += u"\\setupX64.exe";
  expected += u"\\setupX64.exe";
  EXPECT_EQ(ToU16(text), expected);
  EXPECT_EQ(text.GetLength(), static_cast<int>(expected.size()));
  EXPECT_EQ(text.GetString()[text.GetLength()], u'\0');
}

TEST(CString, AppendsItself) {
  CString text(u"abc");
  text += text;
  text += text.GetString() + 1;
  EXPECT_EQ(text, u"abcabcbcabc");
  // Long enough that the buffer moves while the text is read from it.
  text += text;
  EXPECT_EQ(text, u"abcabcbcabcabcabcbcabc");
  text += text.GetString();
  EXPECT_EQ(text, u"abcabcbcabcabcabcbcabcabcabcbcabcabcabcbcabc");
}

TEST(CString, CopiesAndMovesIndependently) {
  CString original(u"C:\\Zelquor");
  CString copy = original;
  copy += u"\\x";
  EXPECT_EQ(original, u"C:\\Zelquor");
  CString moved = std::move(copy);
  EXPECT_EQ(moved, u"C:\\Zelquor\\x");
  EXPECT_TRUE(copy.IsEmpty());  // NOLINT: a moved-from string is left empty
  copy = moved;
  moved = CString(u"other");
  EXPECT_EQ(copy, u"C:\\Zelquor\\x");
  copy = copy;
  EXPECT_EQ(copy, u"C:\\Zelquor\\x");
  // What Windows is handed is the text up to its NUL, not the length.
  const CString empty;
  copy = empty;
  EXPECT_EQ(std::u16string(copy.GetString()), u"");
}

TEST(CString, ConcatenatesAndCompares) {
  const CString folder(u"C:\\data");
  EXPECT_EQ(folder + u"\\" + CString(u"Zelquor") + u'\\', u"C:\\data\\Zelquor\\");
  EXPECT_EQ(CString(u"abc", 2), u"ab");
  EXPECT_TRUE(CString(u"a") != CString(u"b"));
  EXPECT_TRUE(CString(u"a") != u"ab");
  EXPECT_FALSE(CString(u"ab") == CString(u"a"));
  EXPECT_FALSE(CString(u"a") == CString(u"ab"));
  EXPECT_TRUE(CString(u"ab") == CString(u"ab"));
  EXPECT_TRUE(CString() == static_cast<const char16_t*>(nullptr));
  EXPECT_FALSE(CString(u"a") == static_cast<const char16_t*>(nullptr));
  EXPECT_EQ(CString(static_cast<const char16_t*>(nullptr)), u"");
}

TEST(CString, ReplacesEveryOccurrence) {
  CString text(u"Zelquor Pro Edition");
  EXPECT_EQ(text.Replace(u' ', u'_'), 2);
  EXPECT_EQ(text, u"Zelquor_Pro_Edition");
  EXPECT_EQ(text.Replace(u'#', u'_'), 0);
}

TEST(CString, WidensUtf8) {
  EXPECT_EQ(CString("a\xC3\xA9\xE6\x97\xA5\xE6\x9C\xAC\xF0\x9F\x98\x80"), u"aé日本\U0001F600");
  // The last character of one UTF-16 unit and the first of two.
  EXPECT_EQ(CString("\xEF\xBF\xBF\xF0\x90\x80\x80"), u"\uFFFF\U00010000");
  EXPECT_EQ(Utf16ToUtf8(ToU16(CString("a\xC3\xA9\xF0\x9F\x98\x80"))), "a\xC3\xA9\xF0\x9F\x98\x80");
}

TEST(CString, WidensBrokenUtf8ToReplacementCharacters) {
  EXPECT_EQ(CString("a\xE6\x97"), u"a\uFFFD");
  EXPECT_EQ(CString("\xFF"
                    "b"),
            u"\uFFFDb");
  EXPECT_EQ(CString("\xE6"
                    "b"),
            u"\uFFFDb");
  // A continuation byte without its lead.
  EXPECT_EQ(CString("\x80"
                    "b"),
            u"\uFFFDb");
}

}  // namespace
