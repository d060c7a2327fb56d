#include "tests/e2e/scenario_folder.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "tests/fake/command_line_quote.h"
#include "tests/fake/test_text.h"

namespace fs = std::filesystem;

const char kInstallFolder[] = "C:\\Program Files\\Zelquor";

std::string ReadText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
}

fs::path RelativePath(std::u16string name) {
  std::replace(name.begin(), name.end(), u'\\', u'/');
  return fs::path(name);
}

namespace {

std::string StandInConfig(const StandIn& standIn, const std::u16string& dataFolder) {
  std::string config;
  if (standIn.crash) {
    config += "crash\n";
  } else {
    config += "exit " + std::to_string(standIn.exitCode) + "\n";
  }
  if (!standIn.package.empty()) {
    config += std::string(standIn.packageByRelativePath ? "package_relative " : "package ") +
              std::to_string(standIn.codeWithoutPackage) + " " + Utf16ToUtf8(standIn.package) +
              "\n";
  }
  if (!standIn.waitsFor.empty()) {
    config += "wait_for " + std::to_string(kWaitsForAtMostMs) + " " +
              std::to_string(kWaitedOutCode) + " " + Utf16ToUtf8(standIn.waitsFor) + "\n";
  }
  if (standIn.sleepMs > 0) config += "sleep " + std::to_string(standIn.sleepMs) + "\n";
  for (const std::u16string& child : standIn.children)
    config += "child " + Utf16ToUtf8(child) + "\n";
  if (standIn.waitChildren) config += "wait_children\n";
  if (standIn.outlivesSiblings) config += "outlive_siblings\n";
  if (standIn.triesToMove) config += "try_move\n";
  for (const std::u16string& file : standIn.replaces) {
    config += "replaces " + Utf16ToUtf8(file) + "\n";
  }
  if (standIn.codeWithoutBackup != 0) {
    config += "check_backup " + std::to_string(standIn.codeWithoutBackup) + " " +
              Utf16ToUtf8(dataFolder) + "\n";
  }
  return config;
}

std::string RunningProgramConfig(const RunningProgram& running, const std::u16string& dataFolder) {
  std::string config;
  for (const std::u16string& library : running.libraries) {
    config += "library " + Utf16ToUtf8(library) + "\n";
  }
  if (!running.windowClass.empty()) {
    config += "window " + Utf16ToUtf8(running.windowClass) + "\n";
    switch (running.onClose) {
      case CloseAnswer::kCloses:
        config += "on_close close\n";
        break;
      case CloseAnswer::kIgnores:
        config += "on_close ignore\n";
        break;
      case CloseAnswer::kLingers:
        config += "on_close linger\n";
        break;
      case CloseAnswer::kSaves:
        config += "on_close save\n";
        config += "save " + std::to_string(kSavingMs) + " " + std::to_string(kSavedSettingsSize) +
                  " " + Utf16ToUtf8(dataFolder + u"\\" + kSavedSettingsFile) + "\n";
        break;
    }
  }
  switch (running.thread) {
    case WindowThread::kLoop:
      break;
    case WindowThread::kWaitsPumping:
      config += "thread waits_pumping\n";
      break;
    case WindowThread::kWaitsBlocked:
      config += "thread waits_blocked\n";
      break;
    case WindowThread::kStalls:
      config += "thread stalls\n";
      break;
    case WindowThread::kStallsInClose:
      config += "thread stalls_in_close\n";
      break;
    case WindowThread::kAsksInClose:
      config += "thread asks_in_close " + std::to_string(kAskedMs) + "\n";
      break;
  }
  if (!running.watches.empty()) {
    config += "watch " + std::to_string(running.restartsAfterMs) + " " +
              Utf16ToUtf8(running.watches) + "\n";
  }
  // It stays until it is closed or ended; the run ends what is left.
  if (running.windowClass.empty() || running.onClose == CloseAnswer::kLingers) {
    config += "sleep 600000\n";
  }
  return config;
}

// The program a watchdog starts: it loads its libraries and runs until it is ended.
std::string WatchedProgramConfig(const RunningProgram& watchdog) {
  std::string config;
  for (const std::u16string& library : watchdog.watchedLibraries) {
    config += "library " + Utf16ToUtf8(library) + "\n";
  }
  return config + "sleep 600000\n";
}

// Times recorded by the stand-ins, one a line, in 100-nanosecond units.
std::vector<unsigned long long> Times(const std::string& text) {
  std::vector<unsigned long long> times;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) times.push_back(std::stoull(line));
  }
  return times;
}

std::string ChoiceWord(PromptChoice choice) {
  switch (choice) {
    case PromptChoice::kRestartLater:
      return "later";
    case PromptChoice::kRestartNow:
      return "now";
    case PromptChoice::kEnter:
      return "enter";
    default:
      return "none";
  }
}

// The prompt as the runner saw it ("prompt.txt"): "caption <text>", "system_menu 0|1", and
// "button <id> <enabled 0|1> <text>" for the restart-now, cancel and restart-later buttons.
PromptSeen PromptFrom(const std::string& seen) {
  PromptSeen prompt;
  std::istringstream lines(seen);
  for (std::string line; std::getline(lines, line);) {
    prompt.shown = true;
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "caption") {
      prompt.caption = Utf8ToUtf16(line.substr(std::min(line.size(), word.size() + 1)));
    } else if (word == "system_menu") {
      prompt.systemMenu = line.substr(word.size() + 1) == "1";
    } else if (word == "button") {
      int id = 0;
      int enabled = 0;
      words >> id >> enabled;
      std::string text;
      std::getline(words >> std::ws, text);
      prompt.buttonTexts.push_back(Utf8ToUtf16(text));
      prompt.buttonsEnabled.push_back(enabled != 0);
    }
  }
  return prompt;
}

// A listing of files, a line "PATH<tab>SIZE" each, the path "\\"-separated below its folder.
std::map<std::string, std::uintmax_t> SizesListed(const std::string& listing) {
  std::map<std::string, std::uintmax_t> sizes;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t tab = line.find('\t');
    if (tab != std::string::npos) sizes[line.substr(0, tab)] = std::stoull(line.substr(tab + 1));
  }
  return sizes;
}

// The installation as the runner listed it ("installed.txt", each file under the install folder)
// against the listing of the payload the setup installs ("payload/NAME.files", which
// build_setups.sh writes beside the payload): the kit carries the listing, not a second copy of
// the payload's bytes, which the setups hold already.
Installation InstallationFrom(const std::string& listing, const fs::path& payloadListing) {
  const std::map<std::string, std::uintmax_t> installed = SizesListed(listing);
  const std::map<std::string, std::uintmax_t> payload = SizesListed(ReadText(payloadListing));
  if (payload.empty()) throw std::runtime_error("no payload listed in " + payloadListing.string());
  std::size_t whole = 0;
  bool any = false;
  for (const auto& [path, size] : payload) {
    const auto found = installed.find(path);
    if (found == installed.end()) continue;
    any = true;
    if (found->second == size) ++whole;
  }
  if (whole == payload.size()) return Installation::kComplete;
  return any ? Installation::kPartly : Installation::kNothing;
}

// The witness's record ("session.txt"): the session was asked to end, and ended.
bool SessionEnded(const std::string& record) {
  return record.find("query\n") != std::string::npos && record.find("end 1\n") != std::string::npos;
}

fs::path WithSuffix(const fs::path& path, const char* suffix) {
  fs::path longer = path;
  longer += suffix;
  return longer;
}

// The runner's lines for another updater from the program under test's file: its arguments, and
// when it starts.
std::string OtherUpdaterLines(const OtherUpdater& other, const std::u16string& windowsFolder,
                              Windows windows) {
  std::vector<std::u16string> arguments;
  for (const std::u16string& argument : other.arguments) {
    arguments.push_back(ExpandPath(argument, windowsFolder, windows));
  }
  std::string lines = "other_arguments " + Utf16ToUtf8(JoinArguments(arguments)) + "\n";
  const std::string ended = "other_ended " + Utf16ToUtf8(kOtherUpdaterEnded) + "\n";
  switch (other.start) {
    case OtherUpdaterStart::kNone:
      return "";
    case OtherUpdaterStart::kWhileInstalling:
      return lines + ended + "other while " + std::to_string(other.afterMs) + " " +
             Utf16ToUtf8(ExpandPath(other.afterStartOf, windowsFolder, windows)) + "\n";
    case OtherUpdaterStart::kAtThePrompt:
      return lines + ended + "other prompt\n";
    case OtherUpdaterStart::kEndedAtItsPromptBefore:
      return lines + "other before\n";
  }
  return "";
}

}  // namespace

// The titles of the windows the poll saw ("windows.txt"), "(untitled)" for a window seen only
// without one.
std::set<std::u16string> WindowsSeen(const std::string& polled) {
  std::map<std::string, std::string> titles;  // by window id
  std::istringstream lines(polled);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t blank = line.find(' ');
    if (blank == std::string::npos) continue;
    std::string& title = titles[line.substr(0, blank)];
    if (blank + 1 < line.size()) title = line.substr(blank + 1);
  }
  std::set<std::u16string> seen;
  for (const auto& [window, title] : titles) {
    seen.insert(title.empty() ? u"(untitled)" : Utf8ToUtf16(title));
  }
  return seen;
}

ScenarioFolder LayOutScenarioFolder(const Scenario& scenario, Windows windows,
                                    const fs::path& folder, const std::u16string& windowsFolder,
                                    const std::u16string& dataFolder,
                                    const ProgramSources& sources) {
  ScenarioFolder laidOut{folder, windowsFolder, {}, {}};
  const std::u16string self = ProgramFileName(scenario, windowsFolder);
  const char* const build = scenario.program == ProgramUnderTest::kUpdater ? "ZelquorUpdater.exe"
                                                                           : "ZelquorInstaller.exe";
  fs::copy_file(sources.underTest / build, folder / fs::path(self));
  if (scenario.redirectionBeside) {
    fs::create_directories(folder / fs::path(self + u".local") /
                           "x86_microsoft.windows.common-controls_6595b64144ccf1df_6.0.19041."
                           "1110_none_a8625c1886757984");
  }
  fs::copy_file(sources.programs / "report_exit.exe", folder / "report_exit.exe");
  fs::copy_file(sources.programs / "session_witness.exe", folder / "session_witness.exe");

  for (const StandIn& standIn : scenario.files) {
    const std::u16string name = StandInFileName(standIn, windowsFolder, windows);
    const fs::path path = folder / fs::path(name);
    if (!standIn.realSetup.empty()) {
      sources.placeProgram(sources.realSetups / fs::path(standIn.realSetup), path,
                           standIn.signature);
      continue;
    }
    if (standIn.notAProgram) {
      WriteText(path, "not a program\n");
    } else if (standIn.isLauncher) {
      sources.placeProgram(sources.underTest / "ZelquorInstaller.exe", path, standIn.signature);
    } else {
      sources.placeProgram(
          sources.programs / (standIn.console ? "standin_console.exe" : "standin.exe"), path,
          standIn.signature);
      WriteText(WithSuffix(path, ".standin"), StandInConfig(standIn, dataFolder));
    }
    if (!standIn.isLauncher) laidOut.standInByFile[name] = standIn.name;
  }

  std::string runningList;
  const fs::path programs64 =
      sources.programs64.empty() ? sources.programs : fs::path(sources.programs64);
  for (const RunningProgram& running : scenario.running) {
    const fs::path path = folder / RelativePath(running.name);
    const fs::path& standIns = running.is64Bit ? programs64 : sources.programs;
    fs::create_directories(path.parent_path());
    fs::copy_file(standIns / "standin.exe", path);
    WriteText(WithSuffix(path, ".standin"), RunningProgramConfig(running, dataFolder));
    for (const std::u16string& library : running.libraries) {
      fs::copy_file(standIns / "standin_library.dll", path.parent_path() / fs::path(library),
                    fs::copy_options::skip_existing);
    }
    laidOut.runningFiles.insert(Utf16ToUtf8(running.name));
    runningList += Utf16ToUtf8(running.name) + "\n";
    if (!running.watches.empty()) {
      const fs::path watched = path.parent_path() / RelativePath(running.watches);
      fs::copy_file(standIns / "standin.exe", watched);
      WriteText(WithSuffix(watched, ".standin"), WatchedProgramConfig(running));
      for (const std::u16string& library : running.watchedLibraries) {
        fs::copy_file(standIns / "standin_library.dll", watched.parent_path() / fs::path(library),
                      fs::copy_options::skip_existing);
      }
      laidOut.runningFiles.insert(Utf16ToUtf8(running.watches));
    }
  }
  WriteText(folder / "running.txt", runningList);

  std::vector<std::u16string> arguments;
  for (const std::u16string& argument : scenario.arguments) {
    arguments.push_back(ExpandPath(argument, windowsFolder, windows));
  }
  const std::u16string program = windowsFolder + u"\\" + self;
  std::string command = Utf16ToUtf8(program) + "\n" + Utf16ToUtf8(JoinArguments(arguments)) + "\n" +
                        ChoiceWord(scenario.atPrompt) + "\n";
  if (!scenario.installs.empty()) command += std::string("installed ") + kInstallFolder + "\n";
  if (scenario.quitsProductAfterMs > 0) {
    command += "quit ZelquorMainFrameClass " + std::to_string(scenario.quitsProductAfterMs) + "\n";
  }
  if (!scenario.startedIn.empty()) {
    fs::create_directories(folder / RelativePath(scenario.startedIn));
    command += "directory " + Utf16ToUtf8(windowsFolder + u"\\" + scenario.startedIn) + "\n";
  }
  command += OtherUpdaterLines(scenario.other, windowsFolder, windows);
  WriteText(folder / "command.txt", command);
  return laidOut;
}

Outcome ReadScenarioOutcome(const Scenario& scenario, const ScenarioFolder& laidOut,
                            const std::vector<std::u16string>& debugLines,
                            const fs::path& realSetups) {
  const fs::path& folder = laidOut.folder;
  const std::set<std::string>& runningFiles = laidOut.runningFiles;
  Outcome outcome;
  const std::string result = ReadText(folder / "result.txt");
  std::istringstream lines(result);
  std::string line;
  if (!std::getline(lines, line) || line.empty() ||
      !std::isdigit(static_cast<unsigned char>(line[0]))) {
    throw std::runtime_error("the program under test did not report: " + result);
  }
  outcome.exitCode = static_cast<win::DWORD>(std::stoul(line));
  if (std::getline(lines, line)) outcome.errorBoxes = std::stoi(line);
  const auto nameInScenario = [&](const std::string& file, const std::string& suffix) {
    const std::u16string name = Utf8ToUtf16(file.substr(0, file.size() - suffix.size()));
    auto found = laidOut.standInByFile.find(name);
    return found != laidOut.standInByFile.end() ? found->second : u"unexpected:" + name;
  };
  std::vector<unsigned long long> terminations;
  while (std::getline(lines, line)) {
    if (line.rfind("survived ", 0) == 0) {
      outcome.survived.insert(Utf8ToUtf16(line.substr(9)));
    } else if (line.rfind("terminated ", 0) == 0) {
      const std::size_t time = line.rfind(' ');
      outcome.terminated.insert(Utf8ToUtf16(line.substr(11, time - 11)));
      terminations.push_back(std::stoull(line.substr(time + 1)));
    } else if (line.rfind("quit ", 0) == 0) {
      outcome.productsQuit = std::stoi(line.substr(5));
    } else if (line.rfind("other ", 0) == 0) {
      outcome.otherExitCode = static_cast<win::DWORD>(std::stoul(line.substr(6)));
    } else if (line.rfind("ended ", 0) == 0) {
      // A running program that finished on its own (after WM_CLOSE): neither survived nor ended.
    } else if (!line.empty() && runningFiles.count(line.substr(0, line.size() - 5)) == 0) {
      outcome.done.insert(nameInScenario(line, ".done"));
    }
  }
  std::vector<unsigned long long> starts;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string file = entry.path().filename().string();
    if (file.size() > 4 && file.compare(file.size() - 4, 4, ".ran") == 0 &&
        runningFiles.count(file.substr(0, file.size() - 4)) == 0) {
      outcome.ran.insert(nameInScenario(file, ".ran"));
      for (unsigned long long time : Times(ReadText(entry.path()))) starts.push_back(time);
    }
    // Files a stand-in could not open for replacing them ("start NAME", "end NAME" lines).
    if (file.size() > 5 && file.compare(file.size() - 5, 5, ".held") == 0) {
      std::istringstream held(ReadText(entry.path()));
      for (std::string when, name; held >> when >> name;) {
        outcome.held.insert(Utf8ToUtf16(when + ": " + name));
      }
    }
    // A stand-in that could open its own file for moving it aside while it ran.
    if (file.size() > 8 && file.compare(file.size() - 8, 8, ".movable") == 0) {
      outcome.movable.insert(nameInScenario(file, ".movable"));
    }
  }
  std::vector<unsigned long long> closes;
  for (const RunningProgram& running : scenario.running) {
    const fs::path path = folder / RelativePath(running.name);
    const std::vector<unsigned long long> times = Times(ReadText(path.string() + ".closes"));
    if (!times.empty()) outcome.closes[running.name] = static_cast<int>(times.size());
    closes.insert(closes.end(), times.begin(), times.end());
  }
  // Every close before any termination, and both before any start.
  const auto before = [](const std::vector<unsigned long long>& earlier,
                         const std::vector<unsigned long long>& later) {
    return earlier.empty() || later.empty() ||
           *std::max_element(earlier.begin(), earlier.end()) <
               *std::min_element(later.begin(), later.end());
  };
  outcome.inOrder =
      before(closes, terminations) && before(closes, starts) && before(terminations, starts);
  outcome.prompt = PromptFrom(ReadText(folder / "prompt.txt"));
  outcome.restartAsked = SessionEnded(ReadText(folder / "session.txt"));
  for (std::u16string traceLine : debugLines) {
    for (std::size_t at; (at = traceLine.find(laidOut.windowsFolder)) != std::u16string::npos;) {
      traceLine.replace(at, laidOut.windowsFolder.size(), u"{dir}");
    }
    outcome.trace.push_back(traceLine);
  }
  if (!scenario.installs.empty()) {
    fs::path payloadListing = realSetups / "payload" / fs::path(scenario.installs);
    payloadListing += ".files";
    outcome.installed = InstallationFrom(ReadText(folder / "installed.txt"), payloadListing);
  }
  return outcome;
}
