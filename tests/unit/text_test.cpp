// Fixed-buffer copies that never cut.
#include "common/text.h"

#include <gtest/gtest.h>

#include <string>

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
  // Contents that already fill the capacity (in a larger array) leave no room, not even for "".
  char16_t larger[10] = u"abcdef";
  EXPECT_FALSE(AppendWhole(larger, 6, u""));
  EXPECT_FALSE(AppendWhole(larger, 5, u""));
  EXPECT_EQ(std::u16string(larger), u"abcdef");
}

TEST(TextEquals, ComparesWholeTextsWithLetterCase) {
  EXPECT_TRUE(TextEquals(u"install", u"install"));
  EXPECT_FALSE(TextEquals(u"install", u"INSTALL"));
  EXPECT_FALSE(TextEquals(u"install", u"installer"));
  EXPECT_FALSE(TextEquals(u"installer", u"install"));
  EXPECT_TRUE(TextEquals(u"", u""));
}

TEST(TextEqualsIgnoringCase, FoldsOnlyTheLettersAToZ) {
  EXPECT_TRUE(TextEqualsIgnoringCase(u"WerFault.exe", u"WERFAULT.EXE"));
  EXPECT_TRUE(TextEqualsIgnoringCase(u"conhost.exe", u"ConHost.Exe"));
  EXPECT_FALSE(TextEqualsIgnoringCase(u"conhost.exe", u"conhost.exe2"));
  EXPECT_FALSE(TextEqualsIgnoringCase(u"conhost.exe2", u"conhost.exe"));
  // The letters at both ends fold, in either text; '@' and '[' border 'A' and 'Z', '`' and '{'
  // border 'a' and 'z'.
  EXPECT_TRUE(TextEqualsIgnoringCase(u"AZ", u"az"));
  EXPECT_TRUE(TextEqualsIgnoringCase(u"az", u"AZ"));
  EXPECT_FALSE(TextEqualsIgnoringCase(u"@[", u"`{"));
  EXPECT_TRUE(TextEqualsIgnoringCase(u"", u""));
}

TEST(TextContains, FindsAPartWithLetterCase) {
  EXPECT_TRUE(TextContains(u"ZelquorCore.dll", u"Zelquor"));
  EXPECT_TRUE(TextContains(u"libZelquor", u"Zelquor"));
  EXPECT_TRUE(TextContains(u"ZelZelquor", u"Zelquor"));
  EXPECT_FALSE(TextContains(u"zelquor.dll", u"Zelquor"));
  EXPECT_FALSE(TextContains(u"Zelquo", u"Zelquor"));
  EXPECT_FALSE(TextContains(u"", u"Zelquor"));
  EXPECT_TRUE(TextContains(u"any", u""));
}

}  // namespace
