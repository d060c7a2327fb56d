// The paths the programs compose from what Windows tells them: the default installer beside the
// updater, the default data folder in the application-data folder, and the setup program beside the
// setup launcher. The first byte picks the composition ('i', 'd', 's'), the rest is the path
// Windows gives. A result that does not fit its 260-character buffer is refused, never cut and
// never written past the buffer; the setup path, which has no buffer, is never cut.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "setup_launcher/installer_app.h"
#include "tests/fake/program_run.h"
#include "tests/fake/simulated_windows.h"
#include "tests/fuzz/fuzz_input.h"
#include "updater/command_line_info.h"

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
  const char kCompositions[] = "ids";
  char composition = static_cast<char>(data[0]);
  if (std::find(kCompositions, kCompositions + 3, composition) == kCompositions + 3) {
    composition = kCompositions[data[0] % 3];
  }
  switch (composition) {
    case 'i':
      CheckDefaultInstaller(path);
      break;
    case 'd':
      CheckDefaultDataFolder(path);
      break;
    default:
      CheckSetupPath(path);
      break;
  }
  return 0;
}
