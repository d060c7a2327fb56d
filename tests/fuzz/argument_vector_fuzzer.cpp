// Argument vectors of any length and content, one argument a line, through the argument reader and
// ParseCommandLine into the updater's command-line object. A parse without error must leave every
// switch it took with the whole of the argument after it, in a buffer that ends in NUL; with the
// defaults worked out afterwards, both buffers hold a NUL-terminated path.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/win_app.h"
#include "tests/fake/command_line_quote.h"
#include "tests/fake/simulated_windows.h"
#include "tests/fuzz/fuzz_input.h"
#include "updater/command_line_info.h"

namespace {

const std::u16string kUpdater = u"C:\\Program Files\\Zelquor\\Update\\ZelquorUpdater.exe";
// Fills both buffers before parsing, so that a value never written shows.
constexpr char16_t kUnwritten = 0xAAAA;

bool EndsInNul(const win::WCHAR (&buffer)[win::MAX_PATH]) {
  return std::find(std::begin(buffer), std::end(buffer), u'\0') != std::end(buffer);
}

// Checks one switch after a parse without error: taken exactly when it was given, and then holding
// the argument that followed it, whole.
void CheckSwitch(const std::vector<std::u16string>& arguments, const std::u16string& name,
                 win::BOOL taken, const win::WCHAR (&buffer)[win::MAX_PATH]) {
  auto given = std::find_if(arguments.begin(), arguments.end(), [&](const std::u16string& a) {
    return a == u"/" + name || a == u"-" + name;
  });
  Require((given != arguments.end()) == (taken != FALSE), "a switch is taken exactly when given");
  if (!taken) return;
  Require(given + 1 != arguments.end(), "a taken switch has a value");
  Require(EndsInNul(buffer), "a taken switch's buffer ends in NUL");
  Require(given[1].size() <= win::MAX_PATH - 1, "no value is longer than 259 characters");
  Require(std::u16string(buffer) == given[1], "a taken switch holds the argument after it, whole");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A command line cannot carry a NUL: an argument ends at its first.
  std::vector<std::u16string> arguments;
  for (const std::u16string& line : SplitLines(DecodeText(data, size))) {
    arguments.push_back(BeforeNul(line));
  }

  SimulatedWindows os(kUpdater, BuildCommandLine(kUpdater, arguments));
  os.SetAppDataFolder(u"C:\\Users\\aki\\AppData\\Roaming");
  CWinApp app(os);
  CPmUpdaterCommandLineInfo info(os);
  std::fill(std::begin(info.m_szInstallerPath), std::end(info.m_szInstallerPath), kUnwritten);
  std::fill(std::begin(info.m_szBackupDir), std::end(info.m_szBackupDir), kUnwritten);
  app.ParseCommandLine(info);
  if (info.m_bError) return 0;

  Require(!info.m_bExpectInstallerPath && !info.m_bExpectBackupDir,
          "no switch waits for its value once parsing ends");
  CheckSwitch(arguments, u"install", info.m_bInstallerPathSet, info.m_szInstallerPath);
  CheckSwitch(arguments, u"backupdir", info.m_bBackupDirSet, info.m_szBackupDir);

  // The defaults fit this world, so both buffers now hold a path.
  Require(info.GetInstallerPath() && info.GetBackupDir(), "both paths are known");
  Require(EndsInNul(info.m_szInstallerPath) && EndsInNul(info.m_szBackupDir),
          "both buffers end in NUL");
  return 0;
}
