#include "tests/kit/kit_scenario.h"

#include <sstream>
#include <stdexcept>

#include "tests/e2e/backup_world.h"
#include "tests/e2e/scenario_folder.h"
#include "tests/fake/test_text.h"
#include "tests/kit/kit_choice.h"
#include "tests/kit/kit_report.h"
#include "tests/kit/kit_windows.h"

namespace fs = std::filesystem;

namespace {

// The longest the runner may take for one scenario, and how long what it leaves running may take
// to end by itself: as on the host's Wine.
constexpr unsigned kRunTimeoutMs = 180000;
constexpr unsigned kDrainMs = 60000;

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

// What was left in the scenario's folder: each file with its size, at most a few hundred.
std::string Listing(const fs::path& folder) {
  std::string listing;
  std::error_code error;
  int left = 200;
  for (auto entry = fs::recursive_directory_iterator(folder, error);
       !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
    if (left-- == 0) return listing + "  [...]\n";
    std::error_code ignored;
    const std::string name = fs::relative(entry->path(), folder, ignored).u8string();
    listing += entry->is_directory(ignored)
                   ? "  " + name + "\\\n"
                   : "  " + name + "  " + std::to_string(entry->file_size(ignored)) + " bytes\n";
  }
  return listing;
}

std::string Described(const Outcome& outcome) {
  std::ostringstream text;
  PrintTo(outcome, &text);
  return text.str();
}

}  // namespace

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
    const fs::path realSetups = RealSetupsIn(places, windows);
    const bool x86Setups = realSetups != places.realSetups;
    // A signed program is the copy of that signature that the kit was made with; a signed
    // release's own program placed unsigned, the copy without its signature.
    const auto place = [&](const fs::path& source, const fs::path& destination,
                           Signature signature) {
      fs::path copy = source;
      if (signature != Signature::kNone) {
        const bool ofTheX86Set = x86Setups && source.parent_path() == realSetups;
        copy = places.signedPrograms / SignatureFolder(signature) /
               (ofTheX86Set ? fs::path("x86") : fs::path()) / source.filename();
      } else if (places.signedRelease && source.parent_path() == places.underTest) {
        copy = places.signedPrograms / "unsigned" / source.filename();
      }
      fs::copy_file(copy, destination);
    };
    const fs::path& underTest =
        scenario.signedRelease && !places.signedRelease ? places.signedPrograms : places.underTest;
    const ProgramSources sources{places.standIns, places.standIns64, underTest, realSetups, place};
    const ScenarioFolder laidOut =
        LayOutScenarioFolder(scenario, windows, work, windowsFolder, dataFolder, sources);

    DebugOutput debugOutput(work);
    const bool listening = debugOutput.Start();
    WindowWatch windowWatch;
    if (scenario.watchWindows && !windowWatch.Start()) {
      throw std::runtime_error("the screen's windows cannot be watched");
    }
    const RunEnd end =
        RunAndEndEverything(work / "report_exit.exe", work, temp, kRunTimeoutMs * places.timeScale,
                            kDrainMs * places.timeScale);
    const std::vector<std::u16string> debugLines = debugOutput.Stop();
    const std::string windowsSeen = windowWatch.Stop();
    if (!listening) throw std::runtime_error("another debugger of the session reads debug output");
    if (!end.started) {
      throw std::runtime_error(RunnerNotStarted(end.startError, UnderWine()));
    }
    if (end.timedOut) throw std::runtime_error("the run took longer than it may, and was ended");

    Outcome outcome = ReadScenarioOutcome(scenario, laidOut, debugLines, realSetups);
    result.codes = ExitCodesSeen(scenario, outcome);
    DescribeBackupWorld(backupFolders, before, &outcome);
    if (scenario.watchWindows) outcome.windowsSeen = WindowsSeen(windowsSeen);
    const std::string elapsed = ReadText(work / "elapsed.txt");
    result.elapsedMs = elapsed.empty() ? 0 : static_cast<unsigned>(std::stoul(elapsed));
    const Outcome expected = ExpectedIn(scenario, windows);
    result.passed = outcome == expected;
    if (!result.passed) {
      result.details = "expected " + Described(expected) + "\nbut saw   " + Described(outcome) +
                       "\nthe runner reported:\n" + ReadText(work / "result.txt");
      if (scenario.watchWindows) {
        result.details += "the watch of windows recorded:\n" + windowWatch.Record();
      }
      result.details += "the scenario's folder held:\n" + Listing(work);
    }
  } catch (const std::exception& error) {
    result.passed = false;
    result.details = std::string(error.what()) + "\nthe scenario's folder held:\n" + Listing(work);
  }
  if (!dataGiven) RemoveTree(backupFolders.data);
  if (UsesRealSetups(scenario)) RemoveTestInstallations();
  if (!places.keep) RemoveTree(folder);
  return result;
}
