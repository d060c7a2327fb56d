#include "tests/e2e/scenario.h"

#include <cstdlib>
#include <ostream>
#include <stdexcept>
#include <string>

#include "tests/fake/test_text.h"

std::u16string ProgramFileName(const Scenario& scenario, const std::u16string& folder) {
  if (!scenario.programFile.empty()) {
    return ExpandPath(u"{dir}\\" + scenario.programFile, folder).substr(folder.size() + 1);
  }
  return scenario.program == ProgramUnderTest::kUpdater ? u"ZelquorUpdater.exe"
                                                        : u"ZelquorInstaller.exe";
}

namespace {

void ReplaceAll(std::u16string& text, const std::u16string& from, const std::u16string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::u16string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

bool RunsIn(const Scenario& scenario, Windows windows) {
  if (windows != Windows::k32Bit) return true;
  for (const RunningProgram& running : scenario.running) {
    if (running.is64Bit) return false;
  }
  return true;
}

Outcome ExpectedIn(const Scenario& scenario, Windows windows) {
  Outcome expected = windows == Windows::kWow64 && scenario.expectedOnWow64
                         ? *scenario.expectedOnWow64
                         : scenario.expected;
  for (std::u16string& line : expected.trace) line = ExpandSetupNames(line, windows);
  return expected;
}

std::u16string ExpandSetupNames(const std::u16string& text, Windows windows) {
  std::u16string expanded = text;
  const bool on64Bit = windows != Windows::k32Bit;
  ReplaceAll(expanded, u"{other setup}", on64Bit ? u"setupX86.exe" : u"setupX64.exe");
  ReplaceAll(expanded, u"{setup}", on64Bit ? u"setupX64.exe" : u"setupX86.exe");
  return expanded;
}

std::u16string ExpandPath(const std::u16string& text, const std::u16string& folder,
                          Windows windows) {
  std::u16string expanded = ExpandSetupNames(text, windows);
  ReplaceAll(expanded, u"{dir}", folder);
  const std::size_t fill = expanded.find(u"{fill");
  if (fill != std::u16string::npos) {
    const std::size_t close = expanded.find(u'}', fill);
    const std::size_t target = std::stoul(Utf16ToUtf8(expanded.substr(fill + 5, close - fill - 5)));
    expanded.replace(fill, close + 1 - fill, std::u16string(target - fill, u'x'));
  }
  return expanded;
}

std::u16string StandInFileName(const StandIn& standIn, const std::u16string& folder,
                               Windows windows) {
  return ExpandPath(u"{dir}\\" + standIn.name, folder, windows).substr(folder.size() + 1);
}

const char* WindowsName(Windows windows) {
  switch (windows) {
    case Windows::k64BitBuild:
      return "win64";
    case Windows::kWow64:
      return "wow64";
    case Windows::k32Bit:
      return "win32";
  }
  return "?";
}

PromptSeen ShippedPrompt() {
  PromptSeen prompt;
  prompt.shown = true;
  prompt.caption = u"Zelquor";
  prompt.systemMenu = false;
  prompt.buttonTexts = {u"今すぐ再起動", u"キャンセル", u"後で再起動"};
  prompt.buttonsEnabled = {true, false, true};
  return prompt;
}

std::vector<ScenarioIn> ScenariosIn(Windows windows) {
  std::vector<ScenarioIn> scenarios;
  for (const Scenario& scenario : AllScenarios()) {
    if (RunsIn(scenario, windows)) scenarios.push_back({windows, scenario});
  }
  return scenarios;
}

bool NeedsDirectoryLinks(const Scenario& scenario) {
  return !scenario.backupLink.empty() || scenario.tempLink != TempLink::kNone;
}

bool StartsFromAPathTooLong(const Scenario& scenario) {
  return scenario.programFile.find(u"{fill") != std::u16string::npos;
}

std::vector<ScenarioIn> HostRunnerScenariosIn(Windows windows) {
  std::vector<ScenarioIn> scenarios;
  for (ScenarioIn& run : ScenariosIn(windows)) {
    if (NeedsDirectoryLinks(run.scenario) || StartsFromAPathTooLong(run.scenario)) {
      scenarios.push_back(std::move(run));
    }
  }
  return scenarios;
}

Windows WindowsFromEnvironment() {
  const char* const name = std::getenv("ZELQUOR_WINE_WINDOWS");
  if (name == nullptr) return Windows::k64BitBuild;
  for (Windows windows : {Windows::k64BitBuild, Windows::kWow64, Windows::k32Bit}) {
    if (std::string(name) == WindowsName(windows)) return windows;
  }
  throw std::invalid_argument(std::string("ZELQUOR_WINE_WINDOWS names no Windows: ") + name);
}

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

void PrintTo(const ScenarioIn& scenario, std::ostream* out) {
  *out << scenario.scenario.name << " in " << WindowsName(scenario.windows);
}

void PrintTo(const Outcome& outcome, std::ostream* out) {
  *out << "{exit " << outcome.exitCode << ", ran [";
  for (const auto& name : outcome.ran) *out << " " << Utf16ToUtf8(name);
  *out << " ], done [";
  for (const auto& name : outcome.done) *out << " " << Utf16ToUtf8(name);
  *out << " ], trace [";
  for (const auto& line : outcome.trace) *out << " \"" << Utf16ToUtf8(line) << "\"";
  *out << " ], error boxes " << outcome.errorBoxes << ", survived [";
  for (const auto& name : outcome.survived) *out << " " << Utf16ToUtf8(name);
  *out << " ], terminated [";
  for (const auto& name : outcome.terminated) *out << " " << Utf16ToUtf8(name);
  *out << " ], WM_CLOSE [";
  for (const auto& [name, count] : outcome.closes) *out << " " << Utf16ToUtf8(name) << " " << count;
  *out << " ], " << (outcome.inOrder ? "in order" : "OUT OF ORDER");
  const auto lines = [out](const char* title, const auto& values) {
    *out << ",\n  " << title << " [";
    for (const auto& line : values) *out << "\n    \"" << Utf16ToUtf8(line) << "\"";
    *out << " ]";
  };
  lines("backup", outcome.backup);
  lines("data changes", outcome.dataChanges);
  lines("outside changes", outcome.outsideChanges);
  lines("windows seen", outcome.windowsSeen);
  const PromptSeen& prompt = outcome.prompt;
  if (prompt.shown) {
    *out << ", prompt \"" << Utf16ToUtf8(prompt.caption) << "\""
         << (prompt.systemMenu ? " with" : " without") << " system menu, buttons [";
    for (std::size_t i = 0; i < prompt.buttonTexts.size(); ++i) {
      const bool enabled = i < prompt.buttonsEnabled.size() && prompt.buttonsEnabled[i];
      *out << " \"" << Utf16ToUtf8(prompt.buttonTexts[i]) << "\"" << (enabled ? "" : " (disabled)");
    }
    *out << " ]";
  } else {
    *out << ", no prompt";
  }
  *out << (outcome.restartAsked ? ", restart asked" : ", no restart");
  switch (outcome.installed) {
    case Installation::kNotLookedAt:
      break;
    case Installation::kNothing:
      *out << ", nothing installed";
      break;
    case Installation::kPartly:
      *out << ", installed in part";
      break;
    case Installation::kComplete:
      *out << ", installed completely";
      break;
  }
  if (outcome.productsQuit > 0) *out << ", the person quit the product " << outcome.productsQuit;
  if (!outcome.held.empty()) {
    *out << ", held:";
    for (const auto& name : outcome.held) *out << " " << Utf16ToUtf8(name);
  }
  if (!outcome.movable.empty()) {
    *out << ", could be moved aside while running [";
    for (const auto& name : outcome.movable) *out << " " << Utf16ToUtf8(name);
    *out << " ]";
  }
  if (outcome.otherExitCode) *out << ", the other updater ended with " << *outcome.otherExitCode;
  *out << "}";
}
