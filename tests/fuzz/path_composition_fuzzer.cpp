// The paths the programs compose from what Windows tells them: the default installer beside the
// updater, the default data folder in the application-data folder, the backup folder under the
// temporary folder, and the setup program beside the setup launcher. The first byte picks the
// composition ('i', 'd', 'b', 's'), the rest is the path Windows gives. A result that does not fit
// its 260-character buffer is refused, never cut and never written past the buffer; the setup
// path, which has no buffer, is never cut.
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "setup_launcher/installer_app.h"
#include "tests/fake/program_run.h"
#include "tests/fake/simulated_windows.h"
#include "tests/fuzz/fuzz_input.h"
#include "updater/backup.h"
#include "updater/command_line_info.h"

namespace fs = std::filesystem;

namespace {

using win::MAX_PATH;

constexpr char16_t kUnwritten = 0xAAAA;

// The folder of the program at `path` with a trailing backslash, as the shell's path functions make
// it in a 260-character buffer; nothing when the path cannot be read into one (reading it gives 0:
// it is empty or does not fit) or the backslash does not fit.
std::optional<std::u16string> FolderOf(SimulatedWindows& os, const std::u16string& path) {
  if (path.empty() || path.size() >= MAX_PATH) return std::nullopt;
  win::WCHAR buffer[MAX_PATH] = {};
  path.copy(buffer, path.size());
  os.PathRemoveFileSpecW(buffer);
  if (os.PathAddBackslashW(buffer) == nullptr) return std::nullopt;
  return std::u16string(buffer);
}

bool Untouched(const win::WCHAR (&buffer)[MAX_PATH]) {
  return std::all_of(std::begin(buffer), std::end(buffer),
                     [](char16_t c) { return c == kUnwritten; });
}

// Checks a composed path against what it should be: present exactly when it fits, and then whole.
void CheckComposed(bool composed, const std::optional<std::u16string>& expected,
                   const win::WCHAR (&buffer)[MAX_PATH], win::BOOL bufferFollower,
                   const char* refusedExactlyWhenTooLong, const char* whole) {
  const bool fits = expected.has_value() && expected->size() < MAX_PATH;
  Require(composed == fits, refusedExactlyWhenTooLong);
  Require(bufferFollower == FALSE, "nothing is written past the buffer");
  if (composed) {
    Require(
        std::u16string(buffer, std::find(std::begin(buffer), std::end(buffer), u'\0')) == *expected,
        whole);
  } else {
    Require(Untouched(buffer), "a refused path leaves the buffer as it was");
  }
}

void CheckDefaultInstaller(const std::u16string& updaterPath) {
  SimulatedWindows os(updaterPath, u"x");
  CPmUpdaterCommandLineInfo info(os);
  std::fill(std::begin(info.m_szInstallerPath), std::end(info.m_szInstallerPath), kUnwritten);
  const bool composed = info.GetInstallerPath() != FALSE;
  std::optional<std::u16string> expected = FolderOf(os, updaterPath);
  if (expected) *expected += u"ZelquorInstaller.exe";
  CheckComposed(composed, expected, info.m_szInstallerPath, info.m_bExpectInstallerPath,
                "the installer path is refused exactly when it does not fit",
                "the installer path is the updater's folder and the installer's name, whole");
  Require(composed == (info.m_bInstallerPathSet != FALSE), "the installer path is set when known");
}

void CheckDefaultDataFolder(const std::u16string& appData) {
  SimulatedWindows os(u"C:\\Zelquor\\ZelquorUpdater.exe", u"x");
  os.SetAppDataFolder(appData);  // an empty path makes the folder lookup fail
  CPmUpdaterCommandLineInfo info(os);
  std::fill(std::begin(info.m_szBackupDir), std::end(info.m_szBackupDir), kUnwritten);
  const bool composed = info.GetBackupDir() != FALSE;
  std::optional<std::u16string> expected;
  if (!appData.empty() && appData.size() < MAX_PATH) expected = appData + u"\\Zelquor\\";
  CheckComposed(composed, expected, info.m_szBackupDir, info.m_bExpectBackupDir,
                "the data folder is refused exactly when it does not fit",
                "the data folder is the application-data folder and Zelquor, whole");
  Require(composed == (info.m_bBackupDirSet != FALSE), "the data folder is set when known");
  Require(os.OpenFolderLists() == 0, "the shell's item list is freed");
}

// The backup copies on the host disk: a temporary folder for the fuzzed path to stand for, and a
// data folder with one file, in the host's temporary folder ($TMPDIR: scripts/fuzz.sh gives each
// run one of its own and removes it, since libFuzzer may end the process without destructors).
class BackupDisk {
 public:
  BackupDisk() {
    std::string base = (fs::temp_directory_path() / "zq-fuzz-backup-XXXXXX").string();
    Require(mkdtemp(base.data()) != nullptr, "a host folder for the backup");
    root_ = base;
    fs::create_directories(Temp());
    fs::create_directories(Data());
    std::ofstream(Data() / "a.txt") << "alpha";
  }
  ~BackupDisk() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  fs::path Temp() const { return root_ / "temp"; }
  fs::path Data() const { return root_ / "data"; }

 private:
  fs::path root_;
};

// The fuzzed text names a folder below C:\ as Windows gives it: no empty names (a run of
// backslashes is one), at most one backslash at the end.
std::u16string TemporaryFolder(const std::u16string& text) {
  std::u16string folder = u"C:\\";
  for (char16_t c : text) {
    if (c != u'\\' || folder.back() != u'\\') folder.push_back(c);
  }
  if (folder.size() == 3) folder += u"Temp";
  return folder;
}

void CheckBackupFolder(const std::u16string& text) {
  static const BackupDisk disk;
  const std::u16string data = u"D:\\data";
  const std::u16string temp = TemporaryFolder(text);
  fs::remove_all(disk.Temp() / "ZelquorBackup");
  SimulatedWindows os(u"C:\\Zelquor\\ZelquorUpdater.exe", u"x");
  os.MapFolderToHost(temp, disk.Temp());
  os.SetTempFolder(temp);
  os.MapFolderToHost(data, disk.Data());
  BackUpUserData(os, data.c_str());

  // The temporary folder is read whole into 260 characters, or not at all.
  std::optional<std::u16string> expected;
  if (temp.size() < MAX_PATH) {
    expected = temp + (temp.back() == u'\\' ? u"" : u"\\") + u"ZelquorBackup\\";
  }
  const bool fits = expected.has_value() && expected->size() < MAX_PATH;
  // Right before the copy the folder is looked through for links, listed as "folder\*": a folder
  // whose listing does not fit cannot be looked through, so it gets no backup either.
  const bool searchable = fits && expected->size() + 1 < MAX_PATH;
  const std::vector<SimFileOperation>& copies = os.FileOperations();
  Require(copies.empty() || fits, "a backup folder that does not fit is refused");
  Require(copies.size() == (searchable ? 1u : 0u), "the backup is made when its folder fits");
  if (!copies.empty()) {
    Require(copies[0].to == *expected + std::u16string(2, u'\0'),
            "the backup folder is the temporary folder and ZelquorBackup, whole");
  }
  Require(os.OpenHandleCount() == 0, "every handle is closed");
}

void CheckSetupPath(const std::u16string& launcherPath) {
  SimulatedWindows os(launcherPath, u"x");  // 64-bit Windows: setupX64.exe is chosen
  std::optional<std::u16string> expected = FolderOf(os, launcherPath);
  if (expected) {
    *expected += u"setupX64.exe";
    os.AddProgram(*expected, SimProgram{});
  }
  RunProgram<CPelmarinInstallerApp>(os);
  const std::vector<std::u16string> started = os.Started();
  if (expected) {
    Require(started == std::vector<std::u16string>{*expected},
            "the setup program beside the launcher is started, its path whole");
  } else {
    Require(started.empty(), "without its folder the launcher starts nothing");
  }
  Require(os.OpenHandleCount() == 0, "every handle is closed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // Windows hands these paths over NUL-terminated: a NUL ends them.
  const std::u16string path = BeforeNul(DecodeText(data + 1, size - 1));
  // Seeds name the composition by its letter; any other byte picks one too.
  const char kCompositions[] = "idbs";
  char composition = static_cast<char>(data[0]);
  if (std::find(kCompositions, kCompositions + 4, composition) == kCompositions + 4) {
    composition = kCompositions[data[0] % 4];
  }
  switch (composition) {
    case 'i':
      CheckDefaultInstaller(path);
      break;
    case 'd':
      CheckDefaultDataFolder(path);
      break;
    case 'b':
      CheckBackupFolder(path);
      break;
    default:
      CheckSetupPath(path);
      break;
  }
  return 0;
}
