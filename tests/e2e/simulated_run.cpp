#include "tests/e2e/simulated_run.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>

#include "setup_launcher/installer_app.h"
#include "tests/e2e/backup_world.h"
#include "tests/e2e/standins/saved_settings.h"
#include "tests/fake/command_line_quote.h"
#include "tests/fake/program_run.h"
#include "tests/fake/updater_resources.h"
#include "updater/updater_app.h"

namespace {

const std::u16string kFolder = u"C:\\Users\\aki\\Downloads\\Zelquor 1.1.4";
const std::u16string kTemp = u"C:\\Users\\aki\\AppData\\Local\\Temp";
const std::u16string kAppData = u"C:\\Users\\aki\\AppData\\Roaming";
// The folder whose "Temp" the temporary folder is, where a scenario makes a folder above it a
// link (TMP and TEMP are the user's to set).
const std::u16string kAbove = u"C:\\Users\\aki\\Above";
// A program that runs until something ends it, started during the run.
constexpr std::uint64_t kRunsUntilEndedMs = 600000;

// The folder of a ".local" redirection of the Common Controls (as Windows 10 names the assembly's).
const std::u16string kCommonControlsAssembly =
    u"x86_microsoft.windows.common-controls_6595b64144ccf1df_6.0.19041.1110_none_a8625c1886757984";

// The subjects of the scenarios' signers, as their certificates encode them.
const std::vector<win::BYTE> kMakerSubject = {0x30, 0x10, 0x31, 0x0e, 0x30, 0x0c, 0x06, 0x03, 0x55,
                                              0x04, 0x03, 0x0c, 0x05, 'm',  'a',  'k',  'e',  'r'};
const std::vector<win::BYTE> kOtherSubject = {0x30, 0x10, 0x31, 0x0e, 0x30, 0x0c, 0x06, 0x03, 0x55,
                                              0x04, 0x03, 0x0c, 0x05, 'o',  't',  'h',  'e',  'r'};

SignerName SignerOf(const Scenario& scenario) {
  if (!scenario.signedRelease) return {};
  return {kMakerSubject.data(), static_cast<win::DWORD>(kMakerSubject.size())};
}

SimSignature SignatureOf(Signature signature) {
  switch (signature) {
    case Signature::kMaker:
      return {SimTrust::kValid, kMakerSubject};
    case Signature::kOtherSigner:
      return {SimTrust::kValid, kOtherSubject};
    case Signature::kUntrusted:
      return {SimTrust::kUntrustedRoot, kMakerSubject};
    case Signature::kTampered:
      return {SimTrust::kBadDigest, kMakerSubject};
    case Signature::kNone:
      break;
  }
  return {};
}

namespace fs = std::filesystem;

// The host folder behind the run's temporary, application-data and data folders; removed at the
// end of the run.
struct HostDisk {
  fs::path root;
  HostDisk() {
    std::string base = (fs::temp_directory_path() / "zq-sim-XXXXXX").string();
    if (mkdtemp(base.data()) == nullptr) throw std::runtime_error("no folder for the simulation");
    root = base;
  }
  ~HostDisk() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

win::UINT RunApp(ProgramUnderTest program, SimulatedWindows& os, const SignerName& signer) {
  return program == ProgramUnderTest::kUpdater
             ? RunProgram<CPelmarinUpdaterApp>(os, signer).exitCode
             : RunProgram<CPelmarinInstallerApp>(os, signer).exitCode;
}

// The files of `names` beside the stand-ins that a running process has as its image or a library.
void NoteHeld(const SimulatedWindows& os, const std::vector<std::u16string>& names,
              const std::u16string& when, std::set<std::u16string>* held) {
  for (const std::u16string& name : names) {
    const std::u16string path = kFolder + u"\\" + name;
    for (const SimProcess& process : os.Processes()) {
      const std::vector<std::u16string>& libraries = process.program.libraries;
      if (process.running &&
          (process.imagePath == path ||
           std::find(libraries.begin(), libraries.end(), path) != libraries.end())) {
        held->insert(when + u": " + name);
        break;
      }
    }
  }
}

SimProgram ProgramFor(const StandIn& standIn, const BackupFolders& folders,
                      const SignerName& signer, std::set<std::u16string>* held) {
  SimProgram program;
  program.exitCode = standIn.exitCode;
  program.crashes = standIn.crash;
  program.lifetimeMs = standIn.sleepMs;
  // The console host that Wine and Windows 8 and later give it; whether it is still there when the
  // launcher looks is a race under Wine; the simulation takes the case that shows it.
  if (standIn.console) program.consoleHost = SimConsoleHost::kOutlivesTheProgram;
  program.readsFile = standIn.package;
  program.readsFileByRelativePath = standIn.packageByRelativePath;
  program.codeWithoutFile = standIn.codeWithoutPackage;
  for (const std::u16string& child : standIn.children) {
    program.children.push_back(kFolder + u"\\" + child);
  }
  program.waitsForChildren = standIn.waitChildren;
  if (!standIn.waitsFor.empty()) {
    program.waitsForFile = kFolder + u"\\" + standIn.waitsFor;
    program.waitsForFileAtMostMs = kWaitsForAtMostMs;
    program.codeWithoutWaitedFile = kWaitedOutCode;
  }
  program.triesToMove = standIn.triesToMove;
  if (standIn.isLauncher) {
    program.runsCode = [signer](SimulatedWindows& os) {
      return RunApp(ProgramUnderTest::kInstaller, os, signer);
    };
  }
  if (standIn.codeWithoutBackup != 0) {
    program.runsCode = [folders, standIn](SimulatedWindows&) {
      return BackupHoldsTheData(folders) ? standIn.exitCode : standIn.codeWithoutBackup;
    };
  }
  if (!standIn.replaces.empty()) {
    // It looks as it starts and as it ends, its lifetime in between.
    program.runsCode = [standIn, held](SimulatedWindows& os) {
      NoteHeld(os, standIn.replaces, u"start", held);
      os.PassTime(standIn.sleepMs);
      NoteHeld(os, standIn.replaces, u"end", held);
      return standIn.exitCode;
    };
  }
  return program;
}

SimAnswer AnswerOf(PromptChoice choice) {
  switch (choice) {
    case PromptChoice::kRestartNow:
      return SimAnswer::kRestartNow;
    case PromptChoice::kEnter:
      return SimAnswer::kEnter;
    default:
      return SimAnswer::kRestartLater;
  }
}

PromptSeen PromptOf(const std::vector<SimDialogWindow>& windows) {
  PromptSeen prompt;
  prompt.shown = true;
  for (const SimDialogWindow& window : windows) {
    if (window.id == 0) {
      prompt.caption = window.text;
      prompt.systemMenu = (window.style & win::WS_SYSMENU) != 0;
    }
  }
  for (int id : {win::IDOK, win::IDCANCEL, 3}) {
    for (const SimDialogWindow& window : windows) {
      if (window.id != id) continue;
      prompt.buttonTexts.push_back(window.text);
      prompt.buttonsEnabled.push_back((window.style & win::WS_DISABLED) == 0);
    }
  }
  return prompt;
}

SimCloseAnswer SimulatedAnswer(CloseAnswer answer) {
  switch (answer) {
    case CloseAnswer::kCloses:
      return SimCloseAnswer::kClosesAndEnds;
    case CloseAnswer::kIgnores:
      return SimCloseAnswer::kIgnores;
    case CloseAnswer::kLingers:
    case CloseAnswer::kSaves:
      return SimCloseAnswer::kClosesAndLingers;
  }
  return SimCloseAnswer::kIgnores;
}

// Starts the program as already running (its libraries lie beside it); returns its process id.
win::DWORD AddRunningProgram(SimulatedWindows& os, const RunningProgram& running, Windows windows,
                             const std::u16string& dataFolder) {
  const std::u16string path = kFolder + u"\\" + running.name;
  const std::u16string folder = path.substr(0, path.rfind(u'\\') + 1);
  SimProgram program;
  // Only beside the 32-bit updater on 64-bit Windows is a 64-bit program of another bitness.
  program.is64Bit = running.is64Bit && windows == Windows::kWow64;
  for (const std::u16string& library : running.libraries) {
    program.libraries.push_back(folder + library);
  }
  if (running.onClose == CloseAnswer::kSaves) {
    program.endsAfterCloseMs = kSavingMs;
    program.savesFile = dataFolder + u"\\" + kSavedSettingsFile;
    program.savedBytes = SavedSettings(kSavedSettingsSize);
  }
  const win::DWORD id = os.AddRunningProcess(path, 4, program);
  if (!running.windowClass.empty()) {
    const win::HWND window =
        os.AddTopLevelWindow(id, running.windowClass, SimulatedAnswer(running.onClose));
    switch (running.thread) {
      case WindowThread::kLoop:
      case WindowThread::kWaitsPumping:
        break;
      case WindowThread::kWaitsBlocked:
      case WindowThread::kStalls:
        os.SetWindowThread(window, SimThread::kStopped);
        break;
      case WindowThread::kStallsInClose:
        os.SetWindowThread(window, SimThread::kStopsInClose);
        break;
      case WindowThread::kAsksInClose:
        os.SetWindowThread(window, SimThread::kAnswers, kAskedMs);
        break;
    }
  }
  if (!running.watches.empty()) {
    // What it watches runs already, and comes back after every end while the watchdog runs.
    SimProgram watched;
    for (const std::u16string& library : running.watchedLibraries) {
      watched.libraries.push_back(folder + library);
    }
    const std::u16string watchedPath = folder + running.watches;
    os.AddRunningProcess(watchedPath, id, watched);
    SimulatedWindows::SimLaterStart restart;
    restart.path = watchedPath;
    restart.commandLine = u"\"" + watchedPath + u"\"";
    restart.program = watched;
    restart.program.lifetimeMs = kRunsUntilEndedMs;
    restart.afterEndOf = watchedPath;
    restart.afterMs = running.restartsAfterMs;
    restart.watcher = id;
    os.StartLater(restart);
  }
  return id;
}

// Every close before any termination, and both before any start.
bool InOrder(const std::vector<SimEvent>& events) {
  bool terminated = false;
  bool started = false;
  for (const SimEvent& event : events) {
    switch (event.kind) {
      case SimEventKind::kCloseMessage:
        if (terminated || started) return false;
        break;
      case SimEventKind::kTermination:
        if (started) return false;
        terminated = true;
        break;
      case SimEventKind::kShellStart:
        started = true;
        break;
    }
  }
  return true;
}

// The data folder as the programs name it.
std::u16string DataFolderOf(const Scenario& scenario) {
  return scenario.dataPlace == DataPlace::kGiven ? kFolder + u"\\data" : kAppData + u"\\Zelquor";
}

std::u16string WithFolderMarked(std::u16string line) {
  for (std::size_t at; (at = line.find(kFolder)) != std::u16string::npos;) {
    line.replace(at, kFolder.size(), u"{dir}");
  }
  return line;
}

}  // namespace

Outcome RunSimulated(const Scenario& scenario, Windows windows) {
  const std::u16string self = kFolder + u"\\" + ProgramFileName(scenario, kFolder);
  std::vector<std::u16string> arguments;
  for (const std::u16string& argument : scenario.arguments) {
    arguments.push_back(ExpandPath(argument, kFolder, windows));
  }
  SimulatedWindows os(self, BuildCommandLine(self, arguments));
  if (!scenario.startedIn.empty()) {
    os.AddFolder(kFolder + u"\\" + scenario.startedIn);
    os.SetCurrentFolder(kFolder + u"\\" + scenario.startedIn);
  }
  os.SetWow64(windows == Windows::k32Bit ? SimWow64::kNo : SimWow64::kYes);
  os.SetAppDataFolder(kAppData);

  // The folders the backup meets live on the host, as the prefix's do under Wine.
  const HostDisk disk;
  fs::create_directories(disk.root / "roaming");
  const bool tempBelowAbove = scenario.tempLink == TempLink::kFolderAbove;
  if (tempBelowAbove) {
    os.MapFolderToHost(kAbove, disk.root / "above");
    os.SetTempFolder(kAbove + u"\\Temp\\");
  } else {
    os.MapFolderToHost(kTemp, disk.root / "temp");
    os.SetTempFolder(kTemp + u"\\");
  }
  os.MapFolderToHost(kAppData, disk.root / "roaming");
  os.MapFolderToHost(kFolder + u"\\data", disk.root / "data");
  const BackupFolders folders = {
      scenario.dataPlace == DataPlace::kGiven ? disk.root / "data"
                                              : disk.root / "roaming" / "Zelquor",
      tempBelowAbove ? disk.root / "above" / "Temp" : disk.root / "temp", disk.root / "outside"};
  const BackupWorldBefore before = LayOutBackupWorld(scenario, folders);
  const SignerName signer = SignerOf(scenario);
  AddUpdaterResources(os);
  os.SetAnswer(AnswerOf(scenario.atPrompt));

  if (scenario.redirectionBeside) os.AddFolder(self + u".local\\" + kCommonControlsAssembly);
  std::set<std::u16string> held;  // what the stand-ins found held, as they ran
  std::map<std::u16string, std::u16string> standInByPath;  // path -> name as the scenario writes it
  for (const StandIn& standIn : scenario.files) {
    const std::u16string path = kFolder + u"\\" + StandInFileName(standIn, kFolder, windows);
    if (standIn.notAProgram) {
      os.AddFile(path);
    } else {
      os.AddProgram(path, ProgramFor(standIn, folders, signer, &held));
      os.SetSignature(path, SignatureOf(standIn.signature));
    }
    if (!standIn.isLauncher) standInByPath[path] = standIn.name;
  }

  std::map<win::DWORD, std::u16string> runningById;
  for (const RunningProgram& running : scenario.running) {
    runningById[AddRunningProgram(os, running, windows, DataFolderOf(scenario))] = running.name;
  }

  // Another updater, from the same file with its own arguments.
  const OtherUpdater& other = scenario.other;
  SimulatedWindows::SimLaterStart otherStart;
  otherStart.path = self;
  std::vector<std::u16string> otherArguments;
  for (const std::u16string& argument : other.arguments) {
    otherArguments.push_back(ExpandPath(argument, kFolder, windows));
  }
  otherStart.commandLine = BuildCommandLine(self, otherArguments);
  otherStart.program.runsCode = [signer](SimulatedWindows& sharedOs) {
    return RunApp(ProgramUnderTest::kUpdater, sharedOs, signer);
  };
  // The runner notes the end of a second one, as report_exit does.
  if (other.start == OtherUpdaterStart::kWhileInstalling ||
      other.start == OtherUpdaterStart::kAtThePrompt) {
    otherStart.program.fileAtItsEnd = kFolder + u"\\" + kOtherUpdaterEnded;
  }
  switch (other.start) {
    case OtherUpdaterStart::kNone:
      break;
    case OtherUpdaterStart::kWhileInstalling:
      otherStart.afterStartOf = kFolder + u"\\" + ExpandPath(other.afterStartOf, kFolder, windows);
      otherStart.afterMs = other.afterMs;
      os.StartLater(otherStart);
      break;
    case OtherUpdaterStart::kAtThePrompt:
      otherStart.whenAPromptShows = true;
      os.StartLater(otherStart);
      break;
    case OtherUpdaterStart::kEndedAtItsPromptBefore:
      os.SetFirstAnswer(SimAnswer::kEndsTheProgram);
      os.StartNow(otherStart.path, otherStart.commandLine, otherStart.program);
      break;
  }
  // Only the program under test's prompt is the scenario's.
  const int promptsBefore = os.DialogsShown();

  Outcome outcome;
  outcome.exitCode = RunApp(scenario.program, os, signer);
  if (other.start == OtherUpdaterStart::kWhileInstalling ||
      other.start == OtherUpdaterStart::kAtThePrompt) {
    for (win::DWORD id : os.LaterStarted()) {
      const SimProcess* started = os.FindProcess(id);
      if (!started->running) outcome.otherExitCode = started->exitCode;
    }
  }
  for (const auto& [id, name] : runningById) {
    const SimProcess* process = os.FindProcess(id);
    if (process->running) outcome.survived.insert(name);
    if (process->terminated && !process->running) outcome.terminated.insert(name);
    if (os.CloseMessagesTo(id) > 0) outcome.closes[name] = os.CloseMessagesTo(id);
  }
  outcome.inOrder = InOrder(os.Events());
  outcome.held = held;
  for (const SimProcess& process : os.Processes()) {
    auto standIn = standInByPath.find(process.imagePath);
    if (standIn == standInByPath.end()) continue;
    outcome.ran.insert(standIn->second);
    if (!process.running) outcome.done.insert(standIn->second);
    if (process.couldBeMoved) outcome.movable.insert(standIn->second);
  }
  for (const std::u16string& line : os.DebugTrace())
    outcome.trace.push_back(WithFolderMarked(line));
  // Wine's shell shows its file operations' windows as dialog boxes too.
  outcome.errorBoxes = os.ShellErrorBoxes() + os.FileOperationWindows();
  DescribeBackupWorld(folders, before, &outcome);
  if (os.DialogsShown() > promptsBefore) outcome.prompt = PromptOf(os.DialogSeen());
  for (const SimRestartRequest& request : os.RestartRequests()) {
    if (request.accepted) outcome.restartAsked = true;
  }
  return outcome;
}
