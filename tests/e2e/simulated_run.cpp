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

PromptSeen PromptOf(const std::vector<SimWindow>& windows) {
  PromptSeen prompt;
  prompt.shown = true;
  for (const SimWindow& window : windows) {
    if (window.id == 0) {
      prompt.caption = window.text;
      prompt.systemMenu = (window.style & win::WS_SYSMENU) != 0;
    }
  }
  for (int id : {win::IDOK, win::IDCANCEL, 3}) {
    for (const SimWindow& window : windows) {
      if (window.id != id) continue;
      prompt.buttonTexts.push_back(window.text);
      prompt.buttonsEnabled.push_back((window.style & win::WS_DISABLED) == 0);
    }
  }
  return prompt;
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

  Outcome outcome;
  outcome.exitCode = RunApp(scenario.program, os);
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
