// The test kit: the scenario table run on the Windows it runs on, against the programs beside it.
// Its name lacks the product's: the updater ends every process whose file name holds it.
//   UpdaterTestKit.exe [--only NAME]... [--list] [--report FOLDER] [--time-scale N] [--restart]
//                      [--keep] [--trust-root FILE]
// NAME is a scenario's name, the beginning of names, or a pattern with "*" and "?"; the kit says
// which it chose, and a NAME that chooses nothing is a usage error. --list prints the names chosen,
// one a line, and runs nothing. --time-scale N gives each scenario N times as long as it may take
// by default, for a slow machine (an emulated one). Scenarios that restart Windows run only with
// --restart, last, after the report so far is written: on Windows the machine then restarts, and
// passed if it did; under Wine only the session ends, and the kit reports them as any other. The
// folder "kit" beside it holds what the scenarios run the programs with (scripts/make_test_kit.sh).
// With the file kit\signed-release the programs beside it are a signed release's: each scenario
// runs as its signed view against them (a scenario without one is skipped, saying why).
// --trust-root FILE makes the certificate FILE (DER) a trusted root of the machine for the run, as
// kit\root.der is when the kit has one; a real release's maker chains to a root Windows already
// trusts, and needs neither. Runs as administrator, as the programs it tests do, and never where a
// real Zelquor is installed or running. Each scenario runs in a folder of its own under the
// temporary folder; the user's own Zelquor data is moved aside for the run and put back after it,
// and so are the settings that make a crash show a dialog (or at the next run, should this one be
// cut short). Prints a line a scenario, writes UpdaterTestKit-report.txt and .xml (JUnit) in the
// report folder (by default a new one beside the kit, report-DATE-TIME) and ends with 0 when every
// scenario that can run here ran and passed, 1 when one failed or none ran, 2 when it could not
// run at all or was asked wrongly.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/scenario.h"
#include "tests/e2e/signed_view.h"
#include "tests/kit/kit_choice.h"
#include "tests/kit/kit_report.h"
#include "tests/kit/kit_scenario.h"
#include "tests/kit/kit_windows.h"
#include "tests/kit/setup_check.h"

#include <windows.h>

namespace fs = std::filesystem;

namespace {

constexpr int kAllPassed = 0;
constexpr int kFailed = 1;
constexpr int kCannotRun = 2;

Windows ThisWindows() {
#if defined(_WIN64)
  return Windows::k64BitBuild;
#else
  BOOL wow64 = FALSE;
  IsWow64Process(GetCurrentProcess(), &wow64);
  return wow64 ? Windows::kWow64 : Windows::k32Bit;
#endif
}

fs::path KitFolder() {
  wchar_t path[32768];
  const DWORD length = GetModuleFileNameW(nullptr, path, 32768);
  return fs::path(std::wstring(path, length)).parent_path();
}

// The user's own data folder, moved aside while the kit runs: a folder left aside by a run that was
// cut short is put back first, over whatever that run left in its place.
struct UserDataAside {
  fs::path data;
  fs::path aside;
  explicit UserDataAside(const fs::path& appData)
      : data(appData / "Zelquor"), aside(appData / "Zelquor.kit-saved") {
    std::error_code ignored;
    if (fs::exists(aside, ignored)) {
      fs::remove_all(data, ignored);
      fs::rename(aside, data);
    }
    if (fs::exists(data, ignored)) fs::rename(data, aside);
  }
  ~UserDataAside() {
    std::error_code ignored;
    if (!fs::exists(aside, ignored)) return;
    fs::remove_all(data, ignored);
    fs::rename(aside, data, ignored);
  }
};

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

constexpr char kUsage[] =
    "usage: UpdaterTestKit.exe [--only NAME]... [--list] [--report FOLDER] [--time-scale N] "
    "[--restart] [--keep] [--trust-root FILE]";

// The folder the reports go to, made now: FOLDER as given, or a new dated one beside the kit.
// Empty when it cannot be made.
fs::path MakeReportFolder(const fs::path& given, const fs::path& kitFolder) {
  std::error_code error;
  if (!given.empty()) {
    const fs::path folder = fs::absolute(given, error);
    fs::create_directories(folder, error);
    return fs::is_directory(folder, error) ? folder : fs::path();
  }
  const std::time_t now = std::time(nullptr);
  std::tm local = {};
  localtime_s(&local, &now);
  bool failed = false;
  const fs::path folder = NewReportFolder(kitFolder, local, [&failed](const fs::path& candidate) {
    std::error_code made;
    if (fs::create_directory(candidate, made)) return true;
    // Only one that is there already is passed over: any other failure ends the search.
    failed = failed || !fs::exists(candidate, made);
    return failed;
  });
  return failed ? fs::path() : folder;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc > 1 && std::wstring(argv[1]) == L"--check-setup") return CheckSetup(argc, argv);
  std::vector<std::string> only;
  bool listOnly = false;
  const fs::path kitFolder = KitFolder();
  fs::path reportGiven;
  KitPlaces places;
  places.underTest = kitFolder;
  places.standIns = kitFolder / "kit";
  // The 64-bit kit's own stand-ins are 64-bit ones.
  places.standIns64 =
      ThisWindows() == Windows::k64BitBuild ? places.standIns : places.standIns / "x64";
  if (fs::exists(places.standIns / "setups")) places.realSetups = places.standIns / "setups";
  if (fs::exists(places.standIns / "signed")) places.signedPrograms = places.standIns / "signed";
  places.signedRelease = fs::exists(places.standIns / "signed-release");
  std::vector<fs::path> roots;
  // The unsigned build's kit trusts its signed scenarios' throwaway root; without it they do not
  // run. A signed release's maker may chain to a root Windows trusts already.
  if (!places.signedRelease || fs::exists(places.standIns / "root.der")) {
    roots.push_back(places.standIns / "root.der");
  }
  for (int i = 1; i < argc; ++i) {
    const std::wstring argument = argv[i];
    const bool hasValue = i + 1 < argc;
    if (argument == L"--restart") {
      places.restartAllowed = true;
    } else if (argument == L"--keep") {
      places.keep = true;
    } else if (argument == L"--list") {
      listOnly = true;
    } else if (argument == L"--only" && hasValue) {
      only.push_back(fs::path(argv[++i]).string());
    } else if (argument == L"--time-scale" && hasValue) {
      places.timeScale = std::max(1, _wtoi(argv[++i]));
      // The runner's own waits for the programs it starts scale with it.
      SetEnvironmentVariableW(L"ZELQUOR_TIME_SCALE", std::to_wstring(places.timeScale).c_str());
    } else if (argument == L"--report" && hasValue) {
      reportGiven = argv[++i];
    } else if (argument == L"--trust-root" && hasValue) {
      roots.push_back(fs::absolute(argv[++i]));
    } else if (argument == L"--help" || argument == L"/?") {
      Say(kUsage);
      Say("README.txt beside the kit says what each does.");
      return kAllPassed;
    } else {
      Say(kUsage);
      return kCannotRun;
    }
  }
  const Selection selection = Select(AllScenarios(), only);
  if (!selection.unmatched.empty() || selection.chosen.empty()) {
    for (const std::string& name : selection.unmatched) {
      Say("--only " + name + " chooses no scenario (UpdaterTestKit.exe --list prints their names)");
    }
    if (selection.unmatched.empty()) Say("No scenario was chosen.");
    return kCannotRun;
  }
  std::vector<const Scenario*> chosen = selection.chosen;
  if (listOnly) {
    for (const Scenario* scenario : chosen) Say(scenario->name);
    return kAllPassed;
  }
  if (!RunsAsAdministrator()) {
    Say("The test kit must run as administrator, as the programs it tests do: start it from a "
        "command prompt opened with \"Run as administrator\".");
    return kCannotRun;
  }
  const std::string zelquor = RealZelquorFound();
  if (!zelquor.empty()) {
    Say("The test kit does not run on a machine with Zelquor: " + zelquor + ".");
    return kCannotRun;
  }
  const Windows windows = ThisWindows();
  places.runs = TempFolder() / "UpdaterTestKit";
  places.appData = AppDataFolder();
  if (places.appData.empty()) {
    Say("The user's application-data folder cannot be found.");
    return kCannotRun;
  }

  // What restarts Windows comes last: nothing runs after it.
  std::stable_partition(chosen.begin(), chosen.end(), [](const Scenario* scenario) {
    return !RestartsWindows(*scenario);
  });
  const std::string suite = std::string("UpdaterTestKit.") + WindowsName(windows) +
                            (places.signedRelease ? ".signed-release" : "");
  Say(suite + ": " + std::to_string(chosen.size()) + " scenarios, the programs in " +
      places.underTest.string() +
      (places.signedRelease
           ? ", a signed release's: each scenario as a signed release runs it"
           : ", an unsigned build's: the signed scenarios run kit\\signed's signed release"));
  if (!only.empty()) {
    std::string names;
    for (const Scenario* scenario : chosen) {
      names += (names.empty() ? "" : ", ") + std::string(scenario->name);
    }
    Say("--only chose " + std::to_string(chosen.size()) + " of " +
        std::to_string(AllScenarios().size()) + " scenarios: " + names);
  }
  const fs::path reportFolder = MakeReportFolder(reportGiven, kitFolder);
  if (reportFolder.empty()) {
    Say("The report folder " + (reportGiven.empty() ? "beside the kit" : reportGiven.string()) +
        " cannot be made: give one that can with --report FOLDER.");
    return kCannotRun;
  }
  Say("The reports go to " + reportFolder.string());
  std::vector<ReportEntry> entries;
  std::vector<std::string> notes;
  std::size_t passed = 0;
  std::size_t failed = 0;
  {
    const UserDataAside aside(places.appData);
    const CrashDialogsOffForTheRun crashDialogs(TempFolder() / "UpdaterTestKit.crash-settings");
    notes = crashDialogs.Said();
    for (const std::string& note : notes) Say(note);
    places.windowWatchWorks = WindowWatchSeesAWindow();
    notes.push_back(
        places.windowWatchWorks
            ? "the screen: the kit's watch sees a window of its own"
            : "the screen: the kit's watch saw no window of its own (no desktop?): what "
              "needs a window on a screen is skipped");
    if (!places.windowWatchWorks) Say(notes.back());
    std::deque<TrustedRootForTheRun> trusted;
    places.rootTrusted = true;
    for (const fs::path& root : roots) {
      places.rootTrusted = trusted.emplace_back(root).Trusted() && places.rootTrusted;
    }
    for (const Scenario* listed : chosen) {
      ReportEntry entry{listed->name, ReportEntry::Result::kSkipped, "", 0, 0, ""};
      const bool restarts = RestartsWindows(*listed);
      if (restarts && places.restartAllowed) {
        // The report so far, should Windows restart before the kit can write it.
        Say("The next scenario restarts Windows; the report so far is written first.");
        WriteReports(entries, suite, notes, reportFolder, "UpdaterTestKit-report");
      }
      const SignedView view =
          places.signedRelease ? SignedViewOf(*listed) : SignedView{*listed, nullptr};
      const Scenario* scenario = view.scenario ? &*view.scenario : nullptr;
      if (scenario == nullptr) {
        entry.details = std::string("no signed view: ") + view.whyNone;
      } else if (const char* why = WhyNotRunHere(*scenario, windows, places)) {
        entry.details = why;
      } else {
        const ULONGLONG started = GetTickCount64();
        const KitResult result = RunScenarioHere(*scenario, windows, places);
        entry.wholeMs = static_cast<unsigned>(GetTickCount64() - started);
        entry.result = result.passed ? ReportEntry::Result::kPassed : ReportEntry::Result::kFailed;
        entry.details = result.details;
        entry.codes = result.codes;
        entry.programMs = result.elapsedMs;
        (result.passed ? passed : failed) += 1;
      }
      entries.push_back(entry);
      Say(ProgressLine(entry, entries.size(), chosen.size()));
      if (entry.result == ReportEntry::Result::kFailed) Say(entry.details);
    }
  }
  std::error_code ignored;
  if (!places.keep) fs::remove(places.runs, ignored);
  const bool written = WriteReports(entries, suite, notes, reportFolder, "UpdaterTestKit-report");
  Say(std::to_string(passed) + " passed, " + std::to_string(failed) + " failed, " +
      std::to_string(entries.size() - passed - failed) + " skipped; the report is " +
      (reportFolder / "UpdaterTestKit-report.txt").string() + (written ? "" : " (NOT WRITTEN)"));
  return failed == 0 && passed > 0 && written ? kAllPassed : kFailed;
}
