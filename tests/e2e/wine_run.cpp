#include "tests/e2e/wine_run.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "tests/e2e/backup_world.h"
#include "tests/e2e/run_report.h"
#include "tests/e2e/scenario_folder.h"
#include "tests/fake/command_line_quote.h"
#include "tests/fake/test_text.h"

namespace fs = std::filesystem;

namespace {

fs::path PathOf(const std::u16string& name) { return fs::path(Utf16ToUtf8(name)); }

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The Windows path Wine gives a Linux folder: drive Z: is the Linux root.
std::u16string WindowsPath(const fs::path& folder) {
  std::u16string path = u"Z:" + Utf8ToUtf16(folder.string());
  for (char16_t& c : path) {
    if (c == u'/') c = u'\\';
  }
  return path;
}

// OutputDebugStringW lines as Wine's seh channel prints them:
//   0123:warn:seh:OutputDebugStringA "text with C escapes"
std::vector<std::u16string> DebugLines(const std::string& log) {
  std::vector<std::u16string> lines;
  const std::string marker = ":OutputDebugStringA \"";
  std::istringstream stream(log);
  for (std::string line; std::getline(stream, line);) {
    const std::size_t at = line.find(marker);
    if (at == std::string::npos) continue;
    std::string text;
    for (std::size_t i = at + marker.size(); i < line.size() && line[i] != '"'; ++i) {
      if (line[i] != '\\' || i + 1 >= line.size()) {
        text.push_back(line[i]);
        continue;
      }
      const char escaped = line[++i];
      text.push_back(escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped);
    }
    lines.push_back(Utf8ToUtf16(text));
  }
  return lines;
}

// Removes the run's folder however the run ends, unless ZELQUOR_KEEP_WINE_RUNS asks to keep it.
struct RemovedAtEnd {
  fs::path folder;
  ~RemovedAtEnd() {
    std::error_code ignored;
    if (std::getenv("ZELQUOR_KEEP_WINE_RUNS") == nullptr) fs::remove_all(folder, ignored);
  }
};

int Shell(const std::string& command) { return std::system(command.c_str()); }

// The prefix's user: the one folder in drive_c/users besides Public.
std::string WineUserName(const fs::path& prefix) {
  for (const auto& entry : fs::directory_iterator(prefix / "drive_c" / "users")) {
    const std::string name = entry.path().filename().string();
    if (name != "Public") return name;
  }
  throw std::runtime_error("the prefix has no user folder");
}

// Lines of run.sh around the start of the program under test when its windows are watched: a
// screen of its own (scripts/wine_screen.sh: an Xvfb, ended by its process id), Wine's X11 driver
// on it, and the watch (tests/e2e/screen_watch) listening to the screen's server before anything
// starts and until the prefix's wineserver has ended, so that every window Wine maps is seen,
// however short its life and however busy the machine.
std::string WatchWindowsStart(const WineSetup& setup) {
  if (setup.screenWatch.empty()) throw std::runtime_error("no screen watch to watch windows with");
  // The trap comes first, so that a screen that started but did not answer is ended too.
  std::string lines = ". " + Quoted(fs::path(setup.scripts) / "wine_screen.sh") +
                      "\n"
                      "screens='' watch=''\n"
                      "trap '[ -n \"$desktop\" ] && \"$WINESERVER\" -k 2>/dev/null; "
                      "[ -n \"$watch\" ] && { kill $watch; wait $watch; }; "
                      "kill $screens 2>/dev/null' EXIT\n"
                      "start_screen \"$PWD\"; started=$?; screens=$XVFB_PID\n"
                      "[ $started = 0 ] || exit 3\n"
                      "watched=$DISPLAY\n";
  if (setup.watchAnotherScreen) {
    lines +=
        "mkdir other-screen\n"
        "start_screen \"$PWD/other-screen\"; started=$?; screens=\"$screens $XVFB_PID\"\n"
        "[ $started = 0 ] || exit 3\n"
        "watched=$DISPLAY\n"
        "export DISPLAY=\":$(head -n 1 display)\"\n";
  }
  return lines +
         "sed -i 's/\"Graphics\"=\"null\"/\"Graphics\"=\"x11\"/' \"$WINEPREFIX/user.reg\"\n" +
         "DISPLAY=$watched " + Quoted(setup.screenWatch) +
         " watch.ready > windows.txt 2> watch.txt &\n"
         "watch=$!\n"
         "until [ -e watch.ready ]; do kill -0 $watch 2>/dev/null || exit 4; sleep 0.05; done\n"
         // Wine's desktop takes the screen before anything starts: a program's first window waits
         // for it only ten seconds, and a busy machine can take longer; without it the program
         // has no display at all (no window, no error box). Started so, it keeps the session
         // open until it is ended after the run.
         "WINEDEBUG=\"$WINEDEBUG,err+all\" \"$WINE\" explorer.exe /desktop 2> wine-desktop.log &\n"
         "desktop=$!\n"
         "timeout $ZQ_WINE_RUN_TIMEOUT " +
         Quoted(setup.screenWatch) + " --first-window || exit 5\n";
}

}  // namespace

std::string FailureReport(const WineRunRecord& record) {
  return "--- the program under test ran for " + std::to_string(record.elapsedMs) + " ms\n" +
         record.report;
}

Outcome RunUnderWine(const Scenario& scenario, const WineSetup& setup, WineRunRecord* record) {
  std::string base = (fs::temp_directory_path() / "zq-wine-XXXXXX").string();
  if (mkdtemp(base.data()) == nullptr) throw std::runtime_error("no folder for the Wine run");
  const fs::path home = base;
  const RemovedAtEnd removal{home};
  const fs::path folder = home / "s";
  fs::create_directories(folder);
  if (Shell("bash " + Quoted(fs::path(setup.scripts) / "copy_wine_prefix.sh") + " " +
            Quoted(fs::path(setup.templatePrefix) / "prefix") + " " + Quoted(home / "prefix")) !=
      0) {
    throw std::runtime_error("cannot copy the Wine prefix");
  }

  const std::u16string windowsFolder = WindowsPath(folder);
  // The user's data and the backup folder: the prefix's own temporary and application-data
  // folders, which the Linux TMPDIR does not reach.
  const std::string user = WineUserName(home / "prefix");
  const fs::path userFolder = home / "prefix" / "drive_c" / "users" / user;
  const fs::path appData = userFolder / "AppData" / "Roaming";
  const bool dataGiven = scenario.dataPlace == DataPlace::kGiven;
  // A folder above the temporary folder made a link: the user's TMP and TEMP name "Temp" in
  // "Above", a folder of the profile.
  const bool tempBelowAbove = scenario.tempLink == TempLink::kFolderAbove;
  if (tempBelowAbove) {
    // In the registry file each backslash is doubled, and in sed's replacement doubled again.
    const std::string temp = "C:\\\\\\\\users\\\\\\\\" + user + "\\\\\\\\Above\\\\\\\\Temp";
    if (Shell("sed -i 's/^\"\\(TEMP\\|TMP\\)\"=.*$/\"\\1\"=\"" + temp + "\"/' " +
              Quoted(home / "prefix" / "user.reg")) != 0) {
      throw std::runtime_error("cannot set the prefix's temporary folder");
    }
  }
  const BackupFolders backupFolders = {
      dataGiven ? folder / "data" : appData / "Zelquor",
      tempBelowAbove ? userFolder / "Above" / "Temp" : userFolder / "Temp", home / "outside"};
  const std::u16string windowsData =
      dataGiven ? windowsFolder + u"\\data"
                : u"C:\\users\\" + Utf8ToUtf16(user) + u"\\AppData\\Roaming\\Zelquor";
  fs::create_directories(appData);
  const BackupWorldBefore backupBefore = LayOutBackupWorld(scenario, backupFolders);
  // The signed scenarios run in the test kit, which takes copies signed once when it is made.
  const fs::path programs = setup.programs;
  if (scenario.signedRelease) throw std::runtime_error("the host's runner signs nothing");
  const ProgramSources sources{
      programs, setup.programs64.empty() ? programs : fs::path(setup.programs64), programs,
      setup.realSetups,
      [](const fs::path& source, const fs::path& destination, Signature signature) {
        if (signature != Signature::kNone)
          throw std::runtime_error("the host's runner signs nothing");
        fs::copy_file(source, destination);
      }};
  const ScenarioFolder laidOut =
      LayOutScenarioFolder(scenario, setup.windows, folder, windowsFolder, windowsData, sources);
  const std::u16string self = ProgramFileName(scenario, windowsFolder);
  const std::u16string program = windowsFolder + u"\\" + self;
  std::vector<std::u16string> arguments;
  for (const std::u16string& argument : scenario.arguments) {
    arguments.push_back(ExpandPath(argument, windowsFolder, setup.windows));
  }

  // Processes the scenario leaves running (children nobody waits for) end by themselves; the
  // prefix's wineserver is ended afterwards in any case.
  // Wine's own errors go to the log too: they explain a run that went wrong where no one can look
  // again.
  std::string start =
      "WINEDEBUG=\"$WINEDEBUG,err+all\" timeout $ZQ_WINE_RUN_TIMEOUT \"$WINE\" report_exit.exe "
      "2> wine.log\n";
  if (program.size() >= win::MAX_PATH) {
    // Wine's CreateProcessW and shell take no program path this long, but its loader does. The
    // Linux exit status keeps 8 bits of the code, and no one is there to dismiss a dialog box.
    if (!arguments.empty()) throw std::runtime_error("a long program path takes no arguments");
    start = "timeout $ZQ_WINE_RUN_TIMEOUT \"$WINE\" " + Quoted(PathOf(self)) + " 2> wine.log\n" +
            "{ echo $?; echo 0; ls -1 | grep '[.]done$'; } > result.txt\n";
  }
  WriteText(home / "run.sh", "ZQ_WINE_HOME=" + Quoted(home) + "\ndesktop=''\n. " +
                                 Quoted(fs::path(setup.scripts) / "wine_env.sh") + "\ncd " +
                                 Quoted(folder) + "\n" +
                                 (scenario.watchWindows ? WatchWindowsStart(setup) : "") + start +
                                 "[ -z \"$desktop\" ] || kill $desktop\n"
                                 "timeout 60 \"$WINESERVER\" -w\n\"$WINESERVER\" -k 2>/dev/null\n");
  const int runStatus = Shell("bash " + Quoted(home / "run.sh"));

  WineRunRecord kept;
  kept.result = ReadText(folder / "result.txt");
  const std::string elapsed = ReadText(folder / "elapsed.txt");
  kept.elapsedMs = elapsed.empty() ? 0 : static_cast<unsigned>(std::stoul(elapsed));
  kept.wineLog = ReadText(folder / "wine.log");
  kept.watch = ReadText(folder / "watch.txt");
  kept.report = WineRunReport(setup.scripts, folder);
  if (record != nullptr) *record = kept;
  Outcome outcome;
  try {
    outcome = ReadScenarioOutcome(scenario, laidOut, DebugLines(kept.wineLog), setup.realSetups);
  } catch (const std::runtime_error&) {
    throw std::runtime_error("the program under test did not report (run.sh: status " +
                             std::to_string(runStatus) + ")\n" + FailureReport(kept));
  }
  DescribeBackupWorld(backupFolders, backupBefore, &outcome);
  if (scenario.watchWindows) {
    // Wine makes windows of its own on the screen it draws on as its session starts: a screen
    // that saw none was not Wine's, and "no window seen" would pass by luck.
    if (kept.watch.find(" created ") == std::string::npos) {
      throw std::runtime_error("the watched screen saw no window of Wine's at all\n" +
                               FailureReport(kept));
    }
    outcome.windowsSeen = WindowsSeen(ReadText(folder / "windows.txt"));
  }

  return outcome;
}
