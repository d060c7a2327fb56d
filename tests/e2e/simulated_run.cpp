#include "tests/e2e/simulated_run.h"

#include <map>

#include "setup_launcher/installer_app.h"
#include "tests/fake/command_line_quote.h"
#include "tests/fake/program_run.h"
#include "tests/fake/updater_resources.h"
#include "updater/updater_app.h"

namespace {

const std::u16string kFolder = u"C:\\Users\\aki\\Downloads\\Zelquor 1.1.4";

win::UINT RunApp(ProgramUnderTest program, SimulatedWindows& os) {
  return program == ProgramUnderTest::kUpdater ? RunProgram<CPelmarinUpdaterApp>(os).exitCode
                                               : RunProgram<CPelmarinInstallerApp>(os).exitCode;
}

SimProgram ProgramFor(const StandIn& standIn) {
  SimProgram program;
  program.exitCode = standIn.crash ? win::EXCEPTION_ACCESS_VIOLATION : standIn.exitCode;
  for (const std::u16string& child : standIn.children) {
    program.children.push_back(kFolder + u"\\" + child);
  }
  program.waitsForChildren = standIn.waitChildren;
  if (standIn.isLauncher) {
    program.runsCode = [](SimulatedWindows& os) {
      return RunApp(ProgramUnderTest::kInstaller, os);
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
      return SimCloseAnswer::kClosesAndLingers;
  }
  return SimCloseAnswer::kIgnores;
}

// Starts the program as already running (its libraries lie beside it); returns its process id.
win::DWORD AddRunningProgram(SimulatedWindows& os, const RunningProgram& running) {
  const std::u16string path = kFolder + u"\\" + running.name;
  const std::u16string folder = path.substr(0, path.rfind(u'\\') + 1);
  SimProgram program;
  for (const std::u16string& library : running.libraries) {
    program.libraries.push_back(folder + library);
  }
  const win::DWORD id = os.AddRunningProcess(path, 4, program);
  if (!running.windowClass.empty()) {
    os.AddTopLevelWindow(id, running.windowClass, SimulatedAnswer(running.onClose));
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

std::u16string WithFolderMarked(std::u16string line) {
  for (std::size_t at; (at = line.find(kFolder)) != std::u16string::npos;) {
    line.replace(at, kFolder.size(), u"{dir}");
  }
  return line;
}

}  // namespace

Outcome RunSimulated(const Scenario& scenario) {
  const std::u16string self = kFolder + u"\\" + ProgramFileName(scenario, kFolder);
  std::vector<std::u16string> arguments;
  for (const std::u16string& argument : scenario.arguments) {
    arguments.push_back(ExpandPath(argument, kFolder));
  }
  SimulatedWindows os(self, BuildCommandLine(self, arguments));
  os.SetAppDataFolder(u"C:\\Users\\aki\\AppData\\Roaming");
  AddUpdaterResources(os);
  os.SetAnswer(AnswerOf(scenario.atPrompt));

  std::map<std::u16string, std::u16string> standInByPath;  // path -> name as the scenario writes it
  for (const StandIn& standIn : scenario.files) {
    const std::u16string path = kFolder + u"\\" + StandInFileName(standIn, kFolder);
    if (standIn.notAProgram) {
      os.AddFile(path);
    } else {
      os.AddProgram(path, ProgramFor(standIn));
    }
    if (!standIn.isLauncher) standInByPath[path] = standIn.name;
  }

  std::map<win::DWORD, std::u16string> runningById;
  for (const RunningProgram& running : scenario.running) {
    runningById[AddRunningProgram(os, running)] = running.name;
  }

  Outcome outcome;
  outcome.exitCode = RunApp(scenario.program, os);
  for (const auto& [id, name] : runningById) {
    const SimProcess* process = os.FindProcess(id);
    if (process->running) outcome.survived.insert(name);
    if (process->terminated && !process->running) outcome.terminated.insert(name);
    if (os.CloseMessagesTo(id) > 0) outcome.closes[name] = os.CloseMessagesTo(id);
  }
  outcome.inOrder = InOrder(os.Events());
  for (const SimProcess& process : os.Processes()) {
    auto standIn = standInByPath.find(process.imagePath);
    if (standIn == standInByPath.end()) continue;
    outcome.ran.insert(standIn->second);
    if (!process.running) outcome.done.insert(standIn->second);
  }
  for (const std::u16string& line : os.DebugTrace())
    outcome.trace.push_back(WithFolderMarked(line));
  outcome.errorBoxes = os.ShellErrorBoxes();
  if (os.DialogsShown() > 0) outcome.prompt = PromptOf(os.DialogSeen());
  for (const SimRestartRequest& request : os.RestartRequests()) {
    if (request.accepted) outcome.restartAsked = true;
  }
  return outcome;
}
