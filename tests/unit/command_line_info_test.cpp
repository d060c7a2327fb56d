// How the updater reads its switches, as they arrive from a real command line.
#include "updater/command_line_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/win_app.h"
#include "tests/fake/command_line_quote.h"
#include "tests/fake/simulated_windows.h"
#include "tests/fake/test_text.h"

namespace {

const std::u16string kUpdater = u"C:\\Program Files\\Zelquor\\Update\\ZelquorUpdater.exe";

struct Parsed {
  bool error;
  bool installerSet;
  std::u16string installerPath;  // only when set from the command line
  bool backupSet;
  std::u16string backupDir;
};

struct ParseCase {
  const char* name;
  std::vector<std::u16string> arguments;
  Parsed expected;
};

void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

Parsed Parse(const std::vector<std::u16string>& arguments) {
  SimulatedWindows os(kUpdater, BuildCommandLine(kUpdater, arguments));
  CWinApp app(os);
  CPmUpdaterCommandLineInfo info(os);
  info.m_szInstallerPath[0] = u'\0';
  info.m_szBackupDir[0] = u'\0';
  app.ParseCommandLine(info);
  return {info.m_bError != FALSE, info.m_bInstallerPathSet != FALSE, info.m_szInstallerPath,
          info.m_bBackupDirSet != FALSE, info.m_szBackupDir};
}

const std::u16string k259(259, u'p');
const std::u16string k260(260, u'p');
// 130 characters outside the basic plane: 260 UTF-16 units, as Windows counts them.
std::u16string SurrogatePairs(int count) {
  std::u16string text;
  for (int i = 0; i < count; ++i) text += u"\U0001F600";
  return text;
}

const ParseCase kCases[] = {
    {"no arguments", {}, {false, false, u"", false, u""}},
    {"install",
     {u"/install", u"D:\\new\\setup.exe"},
     {false, true, u"D:\\new\\setup.exe", false, u""}},
    {"both, dash form, either order",
     {u"-backupdir", u"C:\\data", u"-install", u"D:\\new\\setup.exe"},
     {false, true, u"D:\\new\\setup.exe", true, u"C:\\data"}},
    {"value with blanks and Japanese",
     {u"/install", u"C:\\新しい フォルダー\\セットアップ.exe"},
     {false, true, u"C:\\新しい フォルダー\\セットアップ.exe", false, u""}},
    {"empty value is taken", {u"/install", u""}, {false, true, u"", false, u""}},
    {"value of 259 characters fits", {u"/backupdir", k259}, {false, false, u"", true, k259}},
    {"install switch last", {u"/install"}, {true, false, u"", false, u""}},
    {"backupdir switch last", {u"-backupdir"}, {true, false, u"", false, u""}},
    {"install followed by backupdir",
     {u"/install", u"/backupdir", u"x"},
     {true, true, u"", false, u""}},
    {"backupdir followed by install",
     {u"-backupdir", u"-install", u"x"},
     {true, false, u"", true, u""}},
    {"second install", {u"/install", u"a", u"/install", u"b"}, {true, true, u"a", false, u""}},
    {"second backupdir",
     {u"/backupdir", u"a", u"/backupdir", u"b"},
     {true, false, u"", true, u"a"}},
    {"bare word", {u"setup.exe"}, {true, false, u"", false, u""}},
    {"switch without its mark", {u"install", u"x"}, {true, false, u"", false, u""}},
    {"letter case counts", {u"/INSTALL", u"x"}, {true, false, u"", false, u""}},
    {"unknown switch", {u"/quiet"}, {true, false, u"", false, u""}},
    {"value that looks like a switch", {u"/install", u"-x.exe"}, {true, true, u"", false, u""}},
    {"attached value", {u"/install:x"}, {true, false, u"", false, u""}},
    // A cut value would name another file: it is rejected, and the buffer keeps nothing of it.
    {"installer path of 260 characters", {u"/install", k260}, {true, true, u"", false, u""}},
    {"backup folder of 260 characters", {u"/backupdir", k260}, {true, false, u"", true, u""}},
    {"260 UTF-16 units", {u"/install", SurrogatePairs(130)}, {true, true, u"", false, u""}},
    {"259 UTF-16 units",
     {u"/install", SurrogatePairs(129) + u"x"},
     {false, true, SurrogatePairs(129) + u"x", false, u""}},
};

class CommandLineParse : public testing::TestWithParam<ParseCase> {};

TEST_P(CommandLineParse, GivesTheExpectedFields) {
  const ParseCase& c = GetParam();
  const Parsed parsed = Parse(c.arguments);
  EXPECT_EQ(parsed.error, c.expected.error);
  EXPECT_EQ(parsed.installerSet, c.expected.installerSet);
  EXPECT_EQ(parsed.installerPath, c.expected.installerPath);
  EXPECT_EQ(parsed.backupSet, c.expected.backupSet);
  EXPECT_EQ(parsed.backupDir, c.expected.backupDir);
}

INSTANTIATE_TEST_SUITE_P(Arguments, CommandLineParse, testing::ValuesIn(kCases));

TEST(CommandLineParse, SwitchesAreNotExpectedOnceParsingEnds) {
  SimulatedWindows os(kUpdater,
                      BuildCommandLine(kUpdater, {u"/install", u"a", u"/backupdir", u"b"}));
  CWinApp app(os);
  CPmUpdaterCommandLineInfo info(os);
  app.ParseCommandLine(info);
  EXPECT_FALSE(info.m_bExpectInstallerPath);
  EXPECT_FALSE(info.m_bExpectBackupDir);
  EXPECT_FALSE(info.m_bError);
}

TEST(CommandLineParse, LeavesTheBaseClassMembersAlone) {
  SimulatedWindows os(kUpdater, BuildCommandLine(kUpdater, {u"/install", u"a.exe", u"word"}));
  CWinApp app(os);
  CPmUpdaterCommandLineInfo info(os);
  app.ParseCommandLine(info);
  EXPECT_TRUE(info.m_strFileName.IsEmpty());
  EXPECT_EQ(info.m_nShellCommand, CCommandLineInfo::FileNew);
}

// Defaults.

std::u16string Folder(std::size_t length) {
  std::u16string folder = u"C:\\";
  folder.append(length - folder.size(), u'f');
  return folder;
}

struct InstallerDefaultCase {
  const char* name;
  std::u16string updaterPath;
  bool ownPathReadable;
  bool expected;
  std::u16string expectedPath;
  bool backslashRefused = false;  // PathAddBackslashW fails
};

void PrintTo(const InstallerDefaultCase& c, std::ostream* out) { *out << c.name; }

const InstallerDefaultCase kInstallerDefaults[] = {
    {"beside the updater", kUpdater, true, true,
     u"C:\\Program Files\\Zelquor\\Update\\ZelquorInstaller.exe"},
    {"updater in a drive's root", u"C:\\ZelquorUpdater.exe", true, true,
     u"C:\\ZelquorInstaller.exe"},
    {"own path unreadable", kUpdater, false, false, u""},
    // The installer's name is two characters longer than the updater's.
    {"installer path of exactly 259 characters", Folder(238) + u"\\ZelquorUpdater.exe", true, true,
     Folder(238) + u"\\ZelquorInstaller.exe"},
    {"installer path of 260 characters", Folder(239) + u"\\ZelquorUpdater.exe", true, false, u""},
    // The folder's last name would run into the installer's name: no default at all.
    {"folder that cannot take its backslash", kUpdater, true, false, u"", true},
};

class InstallerDefault : public testing::TestWithParam<InstallerDefaultCase> {};

TEST_P(InstallerDefault, IsWorkedOutBesideTheUpdater) {
  const InstallerDefaultCase& c = GetParam();
  SimulatedWindows os(c.updaterPath, u"x");
  if (!c.ownPathReadable) os.SetOwnPathUnreadable();
  if (c.backslashRefused) os.FailCallsNamed("PathAddBackslashW");
  CPmUpdaterCommandLineInfo info(os);
  info.m_szInstallerPath[0] = u'\0';
  EXPECT_EQ(info.GetInstallerPath() != FALSE, c.expected);
  EXPECT_EQ(info.m_bInstallerPathSet != FALSE, c.expected);
  EXPECT_EQ(std::u16string(info.m_szInstallerPath), c.expectedPath);
}

INSTANTIATE_TEST_SUITE_P(Updaters, InstallerDefault, testing::ValuesIn(kInstallerDefaults));

TEST(InstallerDefault, IsWorkedOutOnceAndKept) {
  SimulatedWindows os(kUpdater, u"x");
  CPmUpdaterCommandLineInfo info(os);
  ASSERT_TRUE(info.GetInstallerPath());
  os.SetOwnPathUnreadable();
  EXPECT_TRUE(info.GetInstallerPath());
  EXPECT_EQ(std::u16string(info.m_szInstallerPath),
            u"C:\\Program Files\\Zelquor\\Update\\ZelquorInstaller.exe");
}

TEST(InstallerDefault, IsNeverWorkedOutWhenAPathWasGiven) {
  SimulatedWindows os(kUpdater, BuildCommandLine(kUpdater, {u"/install", u"Z:\\nothing.exe"}));
  CWinApp app(os);
  CPmUpdaterCommandLineInfo info(os);
  app.ParseCommandLine(info);
  EXPECT_TRUE(info.GetInstallerPath());
  EXPECT_EQ(std::u16string(info.m_szInstallerPath), u"Z:\\nothing.exe");
  EXPECT_FALSE(os.Called("GetModuleFileNameW"));
}

struct BackupDefaultCase {
  const char* name;
  std::u16string appData;  // empty: the folder lookup fails
  bool pathReadable;
  bool expected;
  std::u16string expectedDir;
};

void PrintTo(const BackupDefaultCase& c, std::ostream* out) { *out << c.name; }

const BackupDefaultCase kBackupDefaults[] = {
    {"in the roaming folder", u"C:\\Users\\aki\\AppData\\Roaming", true, true,
     u"C:\\Users\\aki\\AppData\\Roaming\\Zelquor\\"},
    {"folder lookup fails", u"", true, false, u""},
    {"folder path unreadable", u"C:\\Users\\aki\\AppData\\Roaming", false, false, u""},
    // "\Zelquor\" adds nine characters.
    {"result of exactly 259 characters", Folder(250), true, true, Folder(250) + u"\\Zelquor\\"},
    {"result of 260 characters", Folder(251), true, false, u""},
};

class BackupDefault : public testing::TestWithParam<BackupDefaultCase> {};

TEST_P(BackupDefault, IsTheProductFolderInTheApplicationDataFolder) {
  const BackupDefaultCase& c = GetParam();
  SimulatedWindows os(kUpdater, u"x");
  os.SetAppDataFolder(c.appData);
  if (!c.pathReadable) os.SetAppDataPathUnreadable();
  CPmUpdaterCommandLineInfo info(os);
  info.m_szBackupDir[0] = u'\0';
  EXPECT_EQ(info.GetBackupDir() != FALSE, c.expected);
  EXPECT_EQ(info.m_bBackupDirSet != FALSE, c.expected);
  EXPECT_EQ(std::u16string(info.m_szBackupDir), c.expectedDir);
  EXPECT_EQ(os.OpenFolderLists(), 0) << "the shell's item list is freed";
}

INSTANTIATE_TEST_SUITE_P(Folders, BackupDefault, testing::ValuesIn(kBackupDefaults));

TEST(BackupDefault, IsNeverWorkedOutWhenAFolderWasGiven) {
  SimulatedWindows os(kUpdater, BuildCommandLine(kUpdater, {u"-backupdir", u"D:\\data"}));
  os.SetAppDataFolder(u"C:\\Users\\aki\\AppData\\Roaming");
  CWinApp app(os);
  CPmUpdaterCommandLineInfo info(os);
  app.ParseCommandLine(info);
  EXPECT_TRUE(info.GetBackupDir());
  EXPECT_EQ(std::u16string(info.m_szBackupDir), u"D:\\data");
  EXPECT_FALSE(os.Called("SHGetSpecialFolderLocation"));
}

TEST(BackupDefault, AsksForTheRoamingFolderToBeCreated) {
  SimulatedWindows os(kUpdater, u"x");
  os.SetAppDataFolder(u"C:\\Users\\aki\\AppData\\Roaming");
  CPmUpdaterCommandLineInfo info(os);
  ASSERT_TRUE(info.GetBackupDir());
  EXPECT_TRUE(os.PathFileExistsW(u"C:\\Users\\aki\\AppData\\Roaming"));
}

}  // namespace
