#include "tests/kit/kit_scenario.h"

#include <sstream>
#include <stdexcept>

#include "tests/e2e/backup_world.h"
#include "tests/e2e/scenario_folder.h"
#include "tests/fake/test_text.h"
#include "tests/kit/kit_windows.h"

namespace fs = std::filesystem;

namespace {

// The longest the runner may take for one scenario, and how long what it leaves running may take
// to end by itself: as on the host's Wine.
constexpr unsigned kRunTimeoutMs = 180000;
constexpr unsigned kDrainMs = 60000;

bool UsesRealSetups(const Scenario& scenario) {
  for (const StandIn& standIn : scenario.files) {
    if (!standIn.realSetup.empty()) return true;
  }
  return false;
}

bool UsesSignatures(const Scenario& scenario) {
  for (const StandIn& standIn : scenario.files) {
    if (standIn.signature != Signature::kNone) return true;
  }
  return false;
}

const char* SignatureFolder(Signature signature) {
  switch (signature) {
    case Signature::kNone:
      break;
    case Signature::kMaker:
      return "maker";
    case Signature::kOtherSigner:
      return "other";
    case Signature::kUntrusted:
      return "untrusted";
    case Signature::kTampered:
      return "tampered";
  }
  return "";
}

// A release's own program placed unsigned: the launcher, which the kit takes from beside itself.
bool PlacesAnUnsignedLauncher(const Scenario& scenario) {
  for (const StandIn& standIn : scenario.files) {
    if (standIn.isLauncher && standIn.signature == Signature::kNone) return true;
  }
  return false;
}

const char* WithoutCopiesSigned(Signature signature) {
  switch (signature) {
    case Signature::kNone:
      break;
    case Signature::kMaker:
      return "it needs programs signed by the maker, which this kit does not have";
    case Signature::kOtherSigner:
      return "it needs a second signer under the maker's root, which this kit does not have";
    case Signature::kUntrusted:
      return "it needs programs signed with the maker's name from an untrusted root, which this "
             "kit does not have";
    case Signature::kTampered:
      return "it needs programs changed after the maker signed them, which this kit does not have";
  }
  return nullptr;
}

// Why the kit cannot place the scenario's programs with the signatures it asks for, or nullptr.
const char* WhySignedCopiesMissing(const Scenario& scenario, const KitPlaces& places) {
  const auto has = [&places](const char* folder) {
    std::error_code ignored;
    return !places.signedPrograms.empty() &&
           fs::is_directory(places.signedPrograms / folder, ignored);
  };
  for (const StandIn& standIn : scenario.files) {
    if (standIn.signature != Signature::kNone && !has(SignatureFolder(standIn.signature))) {
      return WithoutCopiesSigned(standIn.signature);
    }
  }
  if (places.signedRelease && PlacesAnUnsignedLauncher(scenario) && !has("unsigned")) {
    return "it needs the release's launcher without its signature, which this kit does not have";
  }
  return nullptr;
}

// Removes a folder tree, read-only files too, as far as it can.
void RemoveTree(const fs::path& folder) {
  std::error_code ignored;
  if (!fs::exists(fs::symlink_status(folder, ignored))) return;
  for (auto entry = fs::recursive_directory_iterator(folder, ignored);
       entry != fs::recursive_directory_iterator(); entry.increment(ignored)) {
    fs::permissions(entry->path(), fs::perms::owner_write, fs::perm_options::add, ignored);
  }
  fs::remove_all(folder, ignored);
}

std::string Described(const Outcome& outcome) {
  std::ostringstream text;
  PrintTo(outcome, &text);
  return text.str();
}

}  // namespace

const char* WhyNotRunHere(const Scenario& scenario, Windows windows, const KitPlaces& places) {
  if (!RunsIn(scenario, windows)) {
    return scenario.wineOnly != nullptr
               ? "its setup programs are 64-bit programs, which 32-bit Windows does not run"
               : "it runs a 64-bit program, which 32-bit Windows does not run";
  }
  if ((scenario.signedRelease || UsesSignatures(scenario)) && places.signedPrograms.empty()) {
    return "the kit was made without a signed release's programs";
  }
  if ((scenario.signedRelease || UsesSignatures(scenario)) && !places.rootTrusted) {
    return "the signed programs' root could not be made a trusted root";
  }
  if (const char* why = WhySignedCopiesMissing(scenario, places)) return why;
  if (UsesRealSetups(scenario) && places.realSetups.empty()) {
    return "the kit was made without the real setup programs";
  }
  if (NeedsDirectoryLinks(scenario)) {
    return "the kit makes no directory links yet (Wine makes none to try it with)";
  }
  if (StartsFromAPathTooLong(scenario)) {
    return "its program's path is longer than Windows' shell starts a program from";
  }
  if (scenario.atPrompt == PromptChoice::kRestartNow && !places.restartAllowed) {
    return "it restarts Windows: run the kit with --restart to include it (it runs last)";
  }
  return nullptr;
}

KitResult RunScenarioHere(const Scenario& scenario, Windows windows, const KitPlaces& places) {
  KitResult result;
  const fs::path folder = places.runs / scenario.name;
  RemoveTree(folder);
  const fs::path work = folder / "s";
  fs::create_directories(work);
  const bool dataGiven = scenario.dataPlace == DataPlace::kGiven;
  const fs::path temp =
      scenario.tempLink == TempLink::kFolderAbove ? folder / "Above" / "Temp" : folder / "Temp";
  const BackupFolders backupFolders = {dataGiven ? work / "data" : places.appData / "Zelquor", temp,
                                       folder / "outside"};
  const std::u16string windowsFolder = work.u16string();
  const std::u16string dataFolder = backupFolders.data.u16string();
  try {
    const BackupWorldBefore before = LayOutBackupWorld(scenario, backupFolders);
    fs::create_directories(temp);
    // A signed program is the copy of that signature that the kit was made with; a signed
    // release's own program placed unsigned, the copy without its signature.
    const auto place = [&places](const fs::path& source, const fs::path& destination,
                                 Signature signature) {
      fs::path copy = source;
      if (signature != Signature::kNone) {
        copy = places.signedPrograms / SignatureFolder(signature) / source.filename();
      } else if (places.signedRelease && source.parent_path() == places.underTest) {
        copy = places.signedPrograms / "unsigned" / source.filename();
      }
      fs::copy_file(copy, destination);
    };
    const fs::path& underTest =
        scenario.signedRelease && !places.signedRelease ? places.signedPrograms : places.underTest;
    const ProgramSources sources{places.standIns, places.standIns64, underTest, places.realSetups,
                                 place};
    const ScenarioFolder laidOut =
        LayOutScenarioFolder(scenario, windows, work, windowsFolder, dataFolder, sources);

    DebugOutput debugOutput(work);
    const bool listening = debugOutput.Start();
    WindowWatch windowWatch;
    if (scenario.watchWindows && !places.windowWatchWorks) {
      throw std::runtime_error("the kit's watch of the screen saw no window of its own here");
    }
    if (scenario.watchWindows && !windowWatch.Start()) {
      throw std::runtime_error("the screen's windows cannot be watched");
    }
    const RunEnd end =
        RunAndEndEverything(work / "report_exit.exe", work, temp, kRunTimeoutMs * places.timeScale,
                            kDrainMs * places.timeScale);
    const std::vector<std::u16string> debugLines = debugOutput.Stop();
    const std::string windowsSeen = windowWatch.Stop();
    if (!listening) throw std::runtime_error("another debugger of the session reads debug output");
    if (!end.started) throw std::runtime_error("the runner could not be started");
    if (end.timedOut) throw std::runtime_error("the run took longer than it may, and was ended");

    Outcome outcome = ReadScenarioOutcome(scenario, laidOut, debugLines, places.realSetups);
    DescribeBackupWorld(backupFolders, before, &outcome);
    if (scenario.watchWindows) outcome.windowsSeen = WindowsSeen(windowsSeen);
    const std::string elapsed = ReadText(work / "elapsed.txt");
    result.elapsedMs = elapsed.empty() ? 0 : static_cast<unsigned>(std::stoul(elapsed));
    const Outcome expected = ExpectedIn(scenario, windows);
    result.passed = outcome == expected;
    if (!result.passed) {
      result.details = "expected " + Described(expected) + "\nbut saw   " + Described(outcome) +
                       "\nthe runner reported:\n" + ReadText(work / "result.txt");
    }
  } catch (const std::exception& error) {
    result.passed = false;
    result.details = error.what();
  }
  if (!dataGiven) RemoveTree(backupFolders.data);
  if (UsesRealSetups(scenario)) RemoveTestInstallations();
  if (!places.keep) RemoveTree(folder);
  return result;
}
