// The look for links on their own: where the way to a folder starts, and what it cannot look at.
// How they stop the backup is in backup_test.cpp.
#include "updater/reparse_point_search.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/fake/simulated_windows.h"
#include "tests/fake/test_text.h"

namespace fs = std::filesystem;

namespace {

const std::u16string kUpdater = u"C:\\Program Files\\Zelquor\\Update\\ZelquorUpdater.exe";

// A folder whose way holds no link at all, judged by where its path starts.
struct WayCase {
  const char* name;
  std::u16string folder;
  bool holdsUserLink;
};

void PrintTo(const WayCase& c, std::ostream* out) { *out << Utf16ToUtf8(c.folder); }

class WayStart : public testing::TestWithParam<WayCase> {};

TEST_P(WayStart, StartsAtADrivesOrAShareRootOrNowhere) {
  SimulatedWindows os(kUpdater, u"x");
  os.AddFolder(GetParam().folder);
  EXPECT_EQ(WayHoldsUserLink(os, GetParam().folder.c_str()), GetParam().holdsUserLink);
  EXPECT_EQ(os.OpenHandleCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, WayStart,
    testing::Values(
        WayCase{"drive C", u"C:\\Users\\aki\\AppData\\Local\\Temp", false},
        // Every letter names a drive, the first and the last of either case too (Wine gives the
        // host's root as Z:).
        WayCase{"drive A", u"A:\\Temp", false}, WayCase{"drive a", u"a:\\Temp", false},
        WayCase{"drive Z", u"Z:\\tmp\\aki", false}, WayCase{"drive z", u"z:\\tmp\\aki", false},
        // The root of a share is the share, not the server before it, which is no folder.
        WayCase{"share", u"\\\\server\\share\\aki\\Temp", false},
        // Nothing else is judged: a drive whose name is no letter, the current drive's root, a
        // relative path, a device path.
        WayCase{"drive 1", u"1:\\Temp", true}, WayCase{"no drive", u"\\Temp\\aki", true},
        WayCase{"relative", u"Temp\\here", true},
        WayCase{"device path", u"\\\\?\\C:\\Users\\aki\\Temp", true},
        // Too long to be looked at whole; it is never cut.
        WayCase{"260 characters", u"C:\\Users\\" + std::u16string(251, u't'), true}),
    [](const testing::TestParamInfo<WayCase>& info) {
      std::string name = info.param.name;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

// A folder on the way whose attributes cannot be read counts as a user's link without a look at
// its owner: an administrator's junction too, which is followed only when it can be looked at.
TEST(WayHoldsUserLink, AFolderOnTheWayThatCannotBeLookedAtCounts) {
  const std::u16string temp = u"C:\\Users\\aki\\AppData\\Local\\Temp";
  const auto prepare = [&](SimulatedWindows& os) {
    os.AddFolder(temp);
    os.AddJunction(u"C:\\Users\\aki", SimOwner::kAdministrators);
  };
  SimulatedWindows clean(kUpdater, u"x");
  prepare(clean);
  ASSERT_FALSE(WayHoldsUserLink(clean, temp.c_str()));

  int looks = 0;
  for (std::size_t call = 0; call < clean.Calls().size(); ++call) {
    if (clean.Calls()[call] != "GetFileAttributesW") continue;
    ++looks;
    SimulatedWindows os(kUpdater, u"x");
    prepare(os);
    os.FailCallAt(call);
    EXPECT_TRUE(WayHoldsUserLink(os, temp.c_str())) << "failing look " << looks;
    EXPECT_EQ(os.OpenHandleCount(), 0u);
    EXPECT_EQ(os.LiveSecurityDescriptors(), 0);
  }
  EXPECT_EQ(looks, 5) << "C:\\, Users, aki, AppData and Local";
}

// An empty folder of the given length, on the host.
struct LookCase {
  std::size_t length;
  bool holdsLink;
};

void PrintTo(const LookCase& c, std::ostream* out) { *out << c.length << " characters"; }

class LookThrough : public testing::TestWithParam<LookCase> {};

// The listing's pattern "<folder>\*" must fit 260 characters whole: a folder that cannot be looked
// through counts as one that holds a link.
TEST_P(LookThrough, LooksThroughOnlyAFolderWhoseListingFits) {
  std::string base = (fs::temp_directory_path() / "zq-look-XXXXXX").string();
  ASSERT_NE(mkdtemp(base.data()), nullptr);
  const std::u16string folder = u"C:\\" + std::u16string(GetParam().length - 3, u'f');
  SimulatedWindows os(kUpdater, u"x");
  os.MapFolderToHost(folder, base);

  EXPECT_EQ(HoldsLink(os, folder.c_str()), GetParam().holdsLink);
  EXPECT_EQ(HoldsLink(os, (folder + u"\\").c_str()), GetParam().holdsLink) << "with a backslash";
  EXPECT_EQ(os.OpenHandleCount(), 0u);
  fs::remove_all(base);
}

INSTANTIATE_TEST_SUITE_P(Lengths, LookThrough,
                         testing::Values(LookCase{257, false}, LookCase{258, true},
                                         LookCase{260, true}));

}  // namespace
