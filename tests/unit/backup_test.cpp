// The backup of the user's data: where it goes, what the shell is asked for, what stops it.
#include "updater/backup.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "tests/fake/command_line_quote.h"
#include "tests/fake/host_attributes.h"
#include "tests/fake/program_run.h"
#include "updater/updater_app.h"

namespace fs = std::filesystem;

namespace {

const std::u16string kUpdater = u"C:\\Program Files\\Zelquor\\Update\\ZelquorUpdater.exe";
const std::u16string kInstaller = u"C:\\Program Files\\Zelquor\\Update\\ZelquorInstaller.exe";
const std::u16string kTemp = u"C:\\Users\\aki\\AppData\\Local\\Temp";
const std::u16string kBackup = kTemp + u"\\ZelquorBackup\\";
const std::u16string kData = u"D:\\Zelquor data";
const std::u16string kAppData = u"C:\\Users\\aki\\AppData\\Roaming";

// A path list as the shell takes it: the path and two NULs.
std::u16string List(const std::u16string& path) { return path + std::u16string(2, u'\0'); }

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string Read(const fs::path& path) {
  std::ostringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

// A host folder tree as relative path -> what is there: a file's attributes and bytes, "folder"
// or "link" (not followed).
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> tree;
  std::error_code error;
  if (!fs::exists(fs::symlink_status(root, error))) return tree;
  for (auto entry = fs::recursive_directory_iterator(root); entry != fs::end(entry); ++entry) {
    const std::string path = entry->path().lexically_relative(root).string();
    const win::DWORD attributes = HostAttributes(entry->path());
    if (entry->is_symlink()) {
      tree[path] = "link";
    } else if (entry->is_directory()) {
      tree[path] = "folder";
    } else {
      tree[path] = std::to_string(attributes & 0x3) + ":" + Read(entry->path());
    }
  }
  return tree;
}

// A world with the temporary folder and the data folder on the host, each in a folder of the
// test's own.
class BackupTest : public testing::Test {
 public:
  BackupTest() : os(kUpdater, u"\"" + kUpdater + u"\"") {
    std::string base = (fs::temp_directory_path() / "zq-backup-XXXXXX").string();
    if (mkdtemp(base.data()) == nullptr) throw std::runtime_error("no host folder");
    host = base;
    fs::create_directories(Temp());
    Write(Outside() / "keep.txt", "protected");
    Prepare(os);
    Write(Data() / "a.txt", "alpha");
    Write(Data() / "sub" / "b.txt", "beta");
    Write(Data() / "sub" / "deeper" / "c.txt", "gamma");
    fs::create_directories(Data() / "empty");
  }
  ~BackupTest() override {
    std::error_code ignored;
    fs::remove_all(host, ignored);
  }

  // Maps the world's folders; a second Windows over the same disk is prepared the same way.
  void Prepare(SimulatedWindows& windows) {
    windows.MapFolderToHost(kTemp, Temp());
    windows.SetTempFolder(kTemp + u"\\");
    windows.MapFolderToHost(kData, Data());
    windows.SetAppDataFolder(kAppData);
  }

  SimulatedWindows& World() { return os; }
  fs::path Host() const { return host; }
  fs::path Temp() const { return host / "temp"; }
  fs::path Backup() const { return Temp() / "ZelquorBackup"; }
  fs::path Data() const { return host / "data"; }
  fs::path Outside() const { return host / "outside"; }

 protected:
  int CopiesAsked() const { return static_cast<int>(os.FileOperations().size()); }

  fs::path host;
  SimulatedWindows os;
};

TEST_F(BackupTest, CopiesTheDataFolderIntoZelquorBackupUnderTheTemporaryFolder) {
  SetHostAttributes(Data() / "sub" / "b.txt", win::FILE_ATTRIBUTE_READONLY);
  SetHostAttributes(Data() / "a.txt", win::FILE_ATTRIBUTE_HIDDEN);
  const auto data = Tree(Data());

  BackUpUserData(os, (kData + u"\\").c_str());

  EXPECT_EQ(Tree(Backup()), data);
  EXPECT_EQ(Tree(Data()), data) << "the source is never changed";
  EXPECT_EQ(os.FileOperationWindows(), 0);
  EXPECT_EQ(os.OpenHandleCount(), 0u);
}

TEST_F(BackupTest, AsksTheShellForOneSilentCopyWithEveryOtherFieldZero) {
  EXPECT_TRUE(CopyFolderContents(os, kBackup.c_str(), kData.c_str()));
  ASSERT_EQ(CopiesAsked(), 1);
  const SimFileOperation& copy = os.FileOperations()[0];
  EXPECT_FALSE(copy.hasOwner);
  EXPECT_EQ(copy.function, win::FO_COPY);
  EXPECT_EQ(copy.from, List(kData + u"\\*"));
  EXPECT_EQ(copy.to, List(kBackup));
  EXPECT_EQ(copy.flags, 0x614);
  EXPECT_EQ(copy.anyOperationsAborted, FALSE);
  EXPECT_FALSE(copy.hasNameMappings);
  EXPECT_FALSE(copy.hasProgressTitle);
}

TEST_F(BackupTest, SourceWithOrWithoutTrailingBackslashCopiesTheSame) {
  for (const std::u16string& source : {kData, kData + u"\\"}) {
    fs::remove_all(Backup());
    SimulatedWindows windows(kUpdater, u"x");
    Prepare(windows);
    EXPECT_TRUE(CopyFolderContents(windows, kBackup.c_str(), source.c_str()));
    ASSERT_EQ(windows.FileOperations().size(), 1u);
    EXPECT_EQ(windows.FileOperations()[0].from, List(kData + u"\\*"));
    EXPECT_EQ(Tree(Backup()), Tree(Data()));
  }
}

TEST_F(BackupTest, MissingSourceCreatesAndCopiesNothing) {
  EXPECT_FALSE(CopyFolderContents(os, kBackup.c_str(), (kData + u"\\missing\\").c_str()));
  EXPECT_FALSE(os.Called("CreateDirectoryW"));
  EXPECT_EQ(CopiesAsked(), 0);
  EXPECT_FALSE(fs::exists(Backup()));
}

TEST_F(BackupTest, CreatesAMissingBackupFolderOneLevelOnly) {
  EXPECT_TRUE(CopyFolderContents(os, kBackup.c_str(), kData.c_str()));
  EXPECT_TRUE(fs::is_directory(Backup()));

  const std::u16string twoLevels = kTemp + u"\\missing\\ZelquorBackup\\";
  EXPECT_FALSE(CopyFolderContents(os, twoLevels.c_str(), kData.c_str()));
  EXPECT_FALSE(fs::exists(Temp() / "missing"));
  EXPECT_EQ(CopiesAsked(), 1);
}

TEST_F(BackupTest, BackupFolderThatCannotBeMadeIsReported) {
  os.FailCallsNamed("CreateDirectoryW");
  EXPECT_FALSE(CopyFolderContents(os, kBackup.c_str(), kData.c_str()));
  EXPECT_EQ(CopiesAsked(), 0);
  EXPECT_FALSE(fs::exists(Backup()));
}

TEST_F(BackupTest, OverwritesEarlierBackupFilesAndKeepsTheOthers) {
  Write(Backup() / "a.txt", "old alpha");
  Write(Backup() / "sub" / "old.txt", "kept");
  EXPECT_TRUE(CopyFolderContents(os, kBackup.c_str(), kData.c_str()));
  EXPECT_EQ(Read(Backup() / "a.txt"), "alpha");
  EXPECT_EQ(Read(Backup() / "sub" / "b.txt"), "beta");
  EXPECT_EQ(Read(Backup() / "sub" / "old.txt"), "kept");
  EXPECT_EQ(os.FileOperationWindows(), 0) << "no question before replacing a file";
}

TEST_F(BackupTest, CopyThatFailsHalfWayLeavesTheSourceAlone) {
  SetHostAttributes(Data() / "a.txt", win::FILE_ATTRIBUTE_READONLY);
  const auto data = Tree(Data());
  os.SetCopyFailsAfter(1);
  EXPECT_FALSE(CopyFolderContents(os, kBackup.c_str(), kData.c_str()));
  EXPECT_EQ(Tree(Data()), data);
  EXPECT_EQ(Tree(Backup()).count("a.txt"), 1u);
  EXPECT_EQ(Tree(Backup()).count("sub/b.txt"), 0u);
  EXPECT_EQ(os.FileOperationWindows(), 0) << "no error box";
}

// Temporary folders of a given length, ending in a backslash, all on the same host folder.
struct TempLengthCase {
  std::size_t length;
  bool folderMade;
  bool backedUp;
};

void PrintTo(const TempLengthCase& c, std::ostream* out) {
  *out << "temporary folder of " << c.length << " characters";
}

class BackupTempLength : public BackupTest, public testing::WithParamInterface<TempLengthCase> {};

// "ZelquorBackup\" adds 14 characters, and the look for links lists the backup folder as
// "<folder>\*", which must fit 259 characters too: the backup is made from a temporary folder of up
// to 244 characters. A longer path is never cut to fit; one of 260 and more does not even fit
// GetTempPathW's buffer.
TEST_P(BackupTempLength, BacksUpOnlyWhenTheWholePathFits) {
  const std::u16string prefix = u"C:\\";
  const std::u16string temp =
      prefix + std::u16string(GetParam().length - prefix.size() - 1, u't') + u"\\";
  SimulatedWindows windows(kUpdater, u"x");
  windows.MapFolderToHost(temp, Temp());
  windows.MapFolderToHost(kData, Data());
  windows.SetTempFolder(temp);

  BackUpUserData(windows, kData.c_str());

  EXPECT_EQ(windows.FileOperations().size(), GetParam().backedUp ? 1u : 0u);
  EXPECT_EQ(fs::exists(Backup()), GetParam().folderMade);
  EXPECT_EQ(fs::exists(Backup() / "a.txt"), GetParam().backedUp);
  if (GetParam().backedUp && !windows.FileOperations().empty()) {
    EXPECT_EQ(windows.FileOperations()[0].to, List(temp + u"ZelquorBackup\\"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, BackupTempLength,
    testing::Values(TempLengthCase{30, true, true}, TempLengthCase{244, true, true},
                    TempLengthCase{245, true, false}, TempLengthCase{246, false, false},
                    TempLengthCase{259, false, false}, TempLengthCase{260, false, false},
                    TempLengthCase{400, false, false}));

// Data folders of a given length. The shell's source list is the folder, "\*" (or "*" after a
// trailing backslash) and two NULs: a folder of up to 259 characters, the most the updater holds,
// fits it whole, and nothing longer is cut to fit.
struct SourceLengthCase {
  std::size_t length;  // with the trailing backslash, when there is one
  bool trailingBackslash;
  bool backedUp;
};

void PrintTo(const SourceLengthCase& c, std::ostream* out) {
  *out << "data folder of " << c.length << " characters"
       << (c.trailingBackslash ? " ending in a backslash" : "");
}

class BackupSourceLength : public BackupTest,
                           public testing::WithParamInterface<SourceLengthCase> {};

TEST_P(BackupSourceLength, CopiesOnlyWhenTheWholeListFits) {
  const SourceLengthCase& c = GetParam();
  const std::u16string prefix = u"D:\\";
  const std::u16string folder =
      prefix + std::u16string(c.length - prefix.size() - (c.trailingBackslash ? 1 : 0), u'd');
  const std::u16string source = c.trailingBackslash ? folder + u"\\" : folder;
  ASSERT_EQ(source.size(), c.length);
  os.MapFolderToHost(folder, Data());

  EXPECT_EQ(CopyFolderContents(os, kBackup.c_str(), source.c_str()), c.backedUp);

  EXPECT_EQ(fs::exists(Backup() / "a.txt"), c.backedUp);
  if (c.backedUp) {
    ASSERT_EQ(CopiesAsked(), 1);
    EXPECT_EQ(os.FileOperations()[0].from, List(folder + u"\\*"));
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, BackupSourceLength,
                         testing::Values(SourceLengthCase{259, false, true},
                                         SourceLengthCase{259, true, true},
                                         SourceLengthCase{260, false, false},
                                         SourceLengthCase{261, true, false}));

// A destination that exists but whose path does not fit the shell's list, or the look for links,
// is refused, not cut.
TEST_F(BackupTest, RefusesADestinationTooLongForItsList) {
  fs::create_directories(Backup());
  for (std::size_t length : {260, 261, 302}) {
    const std::u16string folder = u"C:\\" + std::u16string(length - 4, u'b');
    os.MapFolderToHost(folder, Backup());
    EXPECT_FALSE(CopyFolderContents(os, (folder + u"\\").c_str(), kData.c_str())) << length;
  }
  EXPECT_EQ(CopiesAsked(), 0);
  EXPECT_FALSE(fs::exists(Backup() / "a.txt"));
}

TEST_F(BackupTest, CopiesIntoADestinationGivenWithoutTrailingBackslash) {
  const std::u16string destination = kBackup.substr(0, kBackup.size() - 1);
  EXPECT_TRUE(CopyFolderContents(os, destination.c_str(), kData.c_str()));
  EXPECT_EQ(Read(Backup() / "a.txt"), "alpha");
  ASSERT_EQ(CopiesAsked(), 1);
  EXPECT_EQ(os.FileOperations()[0].to, List(destination));
}

TEST_F(BackupTest, TemporaryFolderWithoutBackslashGetsOne) {
  os.SetTempFolder(kTemp);
  BackUpUserData(os, kData.c_str());
  ASSERT_EQ(CopiesAsked(), 1);
  EXPECT_EQ(os.FileOperations()[0].to, List(kBackup));
}

TEST_F(BackupTest, NoTemporaryFolderNoBackup) {
  for (const std::u16string& temp : {std::u16string(), std::u16string(u"C:\\Missing\\Temp\\")}) {
    SimulatedWindows windows(kUpdater, u"x");
    Prepare(windows);
    windows.SetTempFolder(temp);
    BackUpUserData(windows, kData.c_str());
    EXPECT_FALSE(windows.Called("CreateDirectoryW"));
    EXPECT_TRUE(windows.FileOperations().empty());
  }
}

// Links planted in the backup folder, or elsewhere.
struct LinkCase {
  const char* name;
  std::function<void(BackupTest&)> plant;
  bool backedUp;
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

class BackupLinks : public BackupTest, public testing::WithParamInterface<LinkCase> {};

const LinkCase kLinkCases[] = {
    {"the backup folder is a link",
     [](const BackupTest& t) { fs::create_directory_symlink(t.Outside(), t.Backup()); }, false},
    {"a folder deep inside the backup folder is a link",
     [](const BackupTest& t) {
       Write(t.Backup() / "a" / "b" / "earlier.txt", "earlier");
       fs::create_directory_symlink(t.Outside(), t.Backup() / "a" / "b" / "sub");
     },
     false},
    {"a file inside the backup folder is a link",
     [](const BackupTest& t) {
       fs::create_directories(t.Backup() / "x");
       fs::create_symlink(t.Outside() / "keep.txt", t.Backup() / "x" / "a.txt");
     },
     false},
    {"a link inside the backup folder leads nowhere",
     [](const BackupTest& t) {
       fs::create_directories(t.Backup());
       fs::create_symlink(t.Outside() / "missing", t.Backup() / "sub");
     },
     false},
    {"the backup folder is a file", [](const BackupTest& t) { Write(t.Backup(), "not a folder"); },
     false},
    {"an earlier backup without links",
     [](const BackupTest& t) { Write(t.Backup() / "a" / "b" / "c" / "earlier.txt", "earlier"); },
     true},
    {"a link beside the backup folder",
     [](const BackupTest& t) { fs::create_directory_symlink(t.Outside(), t.Temp() / "other"); },
     true},
    {"a link inside the source",
     [](const BackupTest& t) { fs::create_directory_symlink(t.Outside(), t.Data() / "linked"); },
     true},
    // the folders on the way to the backup folder, and files of two names in it.
    {"the temporary folder is a user's link",
     [](const BackupTest& t) {
       fs::remove_all(t.Temp());
       fs::create_directory_symlink(t.Outside(), t.Temp());
     },
     false},
    {"a folder above the temporary folder is a user's junction",
     [](BackupTest& t) { t.World().AddJunction(u"C:\\Users\\aki\\AppData", SimOwner::kUser); },
     false},
    {"the drive's first folder is a user's junction",
     [](BackupTest& t) { t.World().AddJunction(u"C:\\Users", SimOwner::kUser); }, false},
    {"an administrator moved the profile with a junction",
     [](BackupTest& t) { t.World().AddJunction(u"C:\\Users\\aki", SimOwner::kAdministrators); },
     true},
    {"SYSTEM's junction above the temporary folder",
     [](BackupTest& t) { t.World().AddJunction(u"C:\\Users", SimOwner::kSystem); }, true},
    {"TrustedInstaller's junction above the temporary folder",
     [](BackupTest& t) {
       t.World().AddJunction(u"C:\\Users\\aki\\AppData\\Local", SimOwner::kTrustedInstaller);
     },
     true},
    {"the temporary folder is an administrator's link",
     [](BackupTest& t) {
       fs::rename(t.Temp(), t.Host() / "moved temp");
       fs::create_directory_symlink(t.Host() / "moved temp", t.Temp());
       t.World().SetOwner(kTemp, SimOwner::kAdministrators);
     },
     true},
    {"a file of the earlier backup has a second name outside",
     [](const BackupTest& t) {
       Write(t.Backup() / "sub" / "b.txt", "earlier beta");
       fs::create_hard_link(t.Backup() / "sub" / "b.txt", t.Outside() / "second name.txt");
     },
     false},
    {"a file of two names beside the backup folder",
     [](const BackupTest& t) {
       Write(t.Temp() / "one.txt", "one");
       fs::create_hard_link(t.Temp() / "one.txt", t.Temp() / "two.txt");
     },
     true},
};

TEST_P(BackupLinks, CopiesOnlyWithoutLinksInTheBackupFolder) {
  GetParam().plant(*this);
  const auto outside = Tree(Outside());
  const auto data = Tree(Data());

  BackUpUserData(os, kData.c_str());

  EXPECT_EQ(CopiesAsked(), GetParam().backedUp ? 1 : 0);
  EXPECT_EQ(Tree(Outside()), outside) << "nothing is written where a link leads";
  EXPECT_EQ(Tree(Data()), data);
  EXPECT_EQ(os.OpenHandleCount(), 0u) << "every listing is closed";
  EXPECT_EQ(CopyFolderContents(os, kBackup.c_str(), kData.c_str()), GetParam().backedUp)
      << "a refused copy is reported as such";
}

INSTANTIATE_TEST_SUITE_P(Cases, BackupLinks, testing::ValuesIn(kLinkCases),
                         [](const testing::TestParamInfo<LinkCase>& info) {
                           std::string name = info.param.name;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

TEST_F(BackupTest, LinkInsideTheSourceIsCopiedAsWhatItLeadsTo) {
  fs::create_directory_symlink(Outside(), Data() / "linked");
  BackUpUserData(os, kData.c_str());
  EXPECT_EQ(Read(Backup() / "linked" / "keep.txt"), "protected");
}

// Whatever call of the look for links fails, the copy does not run through the link: a folder
// link, or a second name of a file, in an earlier backup behind a file of one name.
TEST_F(BackupTest, LinkSearchThatFailsAnywhereMakesNoBackup) {
  Write(Backup() / "a" / "one.txt", "1");
  Write(Backup() / "b" / "two.txt", "2");
  const std::function<void()> plantings[] = {
      [this] { fs::create_directory_symlink(Outside(), Backup() / "b" / "link"); },
      [this] { fs::create_hard_link(Backup() / "b" / "two.txt", Outside() / "two.txt"); },
  };
  for (const std::function<void()>& plant : plantings) {
    std::error_code ignored;
    fs::remove(Backup() / "b" / "link", ignored);
    fs::remove(Outside() / "two.txt", ignored);
    plant();
    const auto outside = Tree(Outside());
    SimulatedWindows clean(kUpdater, u"x");
    Prepare(clean);
    BackUpUserData(clean, kData.c_str());
    ASSERT_TRUE(clean.Called("FindNextFileW"));
    ASSERT_TRUE(clean.FileOperations().empty());

    for (std::size_t call = 0; call < clean.Calls().size(); ++call) {
      SimulatedWindows windows(kUpdater, u"x");
      Prepare(windows);
      windows.FailCallAt(call);
      BackUpUserData(windows, kData.c_str());
      EXPECT_TRUE(windows.FileOperations().empty()) << "failing " << clean.Calls()[call];
    }
    EXPECT_EQ(Tree(Outside()), outside);
  }
}

// A user's link on the way: whatever call of the look fails, the copy does not run through it.
TEST_F(BackupTest, UserLinkOnTheWayStopsTheBackupWhateverFails) {
  fs::remove_all(Temp());
  fs::create_directories(Outside() / "real temp");
  fs::create_directory_symlink(Outside() / "real temp", Temp());
  SimulatedWindows clean(kUpdater, u"x");
  Prepare(clean);
  clean.AddJunction(u"C:\\Users", SimOwner::kAdministrators);
  BackUpUserData(clean, kData.c_str());
  ASSERT_TRUE(clean.Called("GetSecurityInfo"));
  ASSERT_TRUE(clean.FileOperations().empty());

  for (std::size_t call = 0; call < clean.Calls().size(); ++call) {
    SimulatedWindows windows(kUpdater, u"x");
    Prepare(windows);
    windows.AddJunction(u"C:\\Users", SimOwner::kAdministrators);
    windows.FailCallAt(call);
    BackUpUserData(windows, kData.c_str());
    EXPECT_TRUE(windows.FileOperations().empty()) << "failing " << clean.Calls()[call];
    EXPECT_FALSE(windows.Called("CreateDirectoryW")) << "failing " << clean.Calls()[call];
    EXPECT_EQ(windows.OpenHandleCount(), 0u);
    EXPECT_EQ(windows.LiveSecurityDescriptors(), 0);
  }
  EXPECT_FALSE(fs::exists(Outside() / "real temp" / "ZelquorBackup"));
}

// Each folder on the way is opened as itself (a link at it not followed) to read its owner, and
// every file of an earlier backup to count its names; each handle is closed and each owner's
// descriptor freed.
TEST_F(BackupTest, LooksAtLinksThemselvesAndFreesWhatItRead) {
  os.AddJunction(u"C:\\Users\\aki", SimOwner::kAdministrators);
  Write(Backup() / "earlier.txt", "earlier");
  BackUpUserData(os, kData.c_str());
  ASSERT_EQ(CopiesAsked(), 1);
  int owners = 0;
  int names = 0;
  for (const SimFileOpen& open : os.FileOpens()) {
    EXPECT_EQ(open.flags, win::FILE_FLAG_BACKUP_SEMANTICS | win::FILE_FLAG_OPEN_REPARSE_POINT);
    EXPECT_EQ(open.share, win::FILE_SHARE_READ | win::FILE_SHARE_WRITE | win::FILE_SHARE_DELETE);
    if (open.access == win::READ_CONTROL) {
      EXPECT_EQ(open.path, u"C:\\Users\\aki");
      ++owners;
    } else {
      EXPECT_EQ(open.access, win::FILE_READ_ATTRIBUTES);
      EXPECT_EQ(open.path, kBackup + u"earlier.txt");
      ++names;
    }
  }
  EXPECT_EQ(owners, 1);
  EXPECT_EQ(names, 1);
  EXPECT_EQ(os.OpenHandleCount(), 0u);
  EXPECT_EQ(os.LiveSecurityDescriptors(), 0);
}

// The look starts at a drive's or a share's root; a path that starts at neither is not judged and
// makes no backup.
TEST_F(BackupTest, WayFromAShareOrNoRoot) {
  for (const std::u16string& temp :
       {std::u16string(u"\\\\server\\share\\aki\\Temp"), std::u16string(u"Temp\\here")}) {
    SimulatedWindows windows(kUpdater, u"x");
    windows.MapFolderToHost(temp, Temp());
    windows.MapFolderToHost(kData, Data());
    windows.SetTempFolder(temp + u"\\");
    BackUpUserData(windows, kData.c_str());
    EXPECT_EQ(windows.FileOperations().size(), temp[0] == u'\\' ? 1u : 0u) << Utf16ToUtf8(temp);
  }
}

// The backup as step 9 of the update run.
class UpdateRunBackup : public BackupTest {
 protected:
  ProgramRun Run(const std::vector<std::u16string>& arguments) {
    SimulatedWindows windows(kUpdater, BuildCommandLine(kUpdater, arguments));
    Prepare(windows);
    windows.MapFolderToHost(kAppData, host / "roaming");
    SimProgram installer;
    installer.exitCode = 5;
    // The installer finds the backup complete when it runs.
    installer.runsCode = [this](SimulatedWindows&) -> win::UINT {
      return Tree(Backup()) == Tree(sourceSeen) ? 5 : 6;
    };
    windows.AddProgram(kInstaller, installer);
    const ProgramRun run = RunProgram<CPelmarinUpdaterApp>(windows);
    calls = windows.Calls();
    return run;
  }
  fs::path sourceSeen;
  std::vector<std::string> calls;
};

TEST_F(UpdateRunBackup, BacksUpTheGivenFolderBeforeTheInstallerRuns) {
  sourceSeen = Data();
  EXPECT_EQ(Run({u"/backupdir", kData}).exitCode, 5u);
}

TEST_F(UpdateRunBackup, BacksUpZelquorInTheApplicationDataFolderByDefault) {
  Write(host / "roaming" / "Zelquor" / "settings.ini", "[zelquor]");
  sourceSeen = host / "roaming" / "Zelquor";
  EXPECT_EQ(Run({}).exitCode, 5u);
  EXPECT_EQ(Read(Backup() / "settings.ini"), "[zelquor]");
}

// A backup that cannot be made leaves the run going: the installer runs all the same.
TEST_F(UpdateRunBackup, GoesOnToTheInstallerWithoutABackup) {
  fs::create_directory_symlink(Outside(), Backup());
  sourceSeen = Data();
  EXPECT_EQ(Run({u"/backupdir", kData}).exitCode, 6u);
  EXPECT_EQ(Tree(Outside()).size(), 1u);
}

TEST_F(UpdateRunBackup, NoDataFolderNoBackup) {
  SimulatedWindows windows(kUpdater, u"\"" + kUpdater + u"\"");
  Prepare(windows);
  windows.SetAppDataFolder(u"");  // the application-data folder cannot be found
  windows.AddProgram(kInstaller, SimProgram{});
  RunProgram<CPelmarinUpdaterApp>(windows);
  EXPECT_FALSE(windows.Called("GetTempPathW"));
  EXPECT_TRUE(windows.Called("ShellExecuteExW"));
}

}  // namespace
