// Fixed-buffer copies that never cut, and the UTF-8 bridge.
#include "common/text.h"

#include <gtest/gtest.h>

namespace {

TEST(CopyWhole, CopiesWhatFitsAndLeavesTheBufferAloneOtherwise) {
  char16_t buffer[5] = u"keep";
  EXPECT_FALSE(CopyWhole(buffer, 5, u"fives"));
  EXPECT_EQ(std::u16string(buffer), u"keep");
  EXPECT_TRUE(CopyWhole(buffer, 5, u"four"));
  EXPECT_EQ(std::u16string(buffer), u"four");
  EXPECT_TRUE(CopyWhole(buffer, 5, u""));
  EXPECT_EQ(std::u16string(buffer), u"");
}

TEST(AppendWhole, AppendsWhatFitsAndLeavesTheBufferAloneOtherwise) {
  char16_t buffer[6] = u"ab";
  EXPECT_FALSE(AppendWhole(buffer, 6, u"cdef"));
  EXPECT_EQ(std::u16string(buffer), u"ab");
  EXPECT_TRUE(AppendWhole(buffer, 6, u"cde"));
  EXPECT_EQ(std::u16string(buffer), u"abcde");
  EXPECT_FALSE(AppendWhole(buffer, 6, u"f"));
}

TEST(Utf8, RoundTripsEveryPlane) {
  const std::u16string text = u"aé日本\U0001F600";
  EXPECT_EQ(Utf16ToUtf8(text), "a\xC3\xA9\xE6\x97\xA5\xE6\x9C\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
}

TEST(Utf8, ReplacesBrokenSequences) {
  EXPECT_EQ(Utf8ToUtf16("a\xE6\x97"), u"a\uFFFD");
  EXPECT_EQ(Utf8ToUtf16("\xFF"
                        "b"),
            u"\uFFFDb");
}

TEST(ReplaceAll, ReplacesEveryOccurrence) { EXPECT_EQ(ReplaceAll(u"a b c", u' ', u'_'), u"a_b_c"); }

}  // namespace
