/*
 * Puts a setup program through several planned installations and reports what they showed.
 * CheckSetup first passes a row of tests that can refuse, then fills a list of PlannedRun; for
 * each entry it copies the folder to a scratch place, adds the launcher, swaps in the failing
 * package where planned, and lets ProcessWatch run and record it. Snapshots of the machine's
 * traces, taken before the first run and around each one, show what was installed or left behind.
 * The recorded runs go to BrokenRules after the loop, as one of its rules compares runs with each
 * other.
 */
#include "tests/kit/setup_check.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/kit/kit_windows.h"
#include "tests/kit/machine_traces.h"
#include "tests/kit/process_watch.h"
#include "tests/kit/program_file.h"
#include "tests/kit/setup_check_rules.h"

namespace fs = std::filesystem;

namespace {

constexpr int kNothingBroken = 0;
constexpr int kRuleBroken = 1;
constexpr int kCannotCheck = 2;

#if defined(_WIN64)
constexpr bool kThisKitIs32Bit = false;
#else
constexpr bool kThisKitIs32Bit = true;
#endif

// Flushes after each text, so that a run's report shows before the next long installation starts,
// also when the output goes to a pipe or a file.
void Say(const std::string& text) {
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

// The string is built from the length the call returns, and parent_path drops the kit's own file
// name.
fs::path KitFolder() {
  wchar_t path[32768];
  const DWORD length = GetModuleFileNameW(nullptr, path, 32768);
  return fs::path(std::wstring(path, length)).parent_path();
}

// A 64-bit build can only be running on a 64-bit Windows. A 32-bit build runs on both, so it asks
// whether it runs under WOW64: if not, Windows itself is 32-bit.
bool ThisWindowsIs32Bit() {
#if defined(_WIN64)
  return false;
#else
  BOOL wow64 = FALSE;
  IsWow64Process(GetCurrentProcess(), &wow64);
  return !wow64;
#endif
}

const wchar_t* SetupForThisWindows() {
  return ThisWindowsIs32Bit() ? L"setupX86.exe" : L"setupX64.exe";
}

std::string Text(const fs::path& path) { return Utf8(path.wstring()); }

// Why `folder` cannot be checked as a setup program's folder, or "" when it can; `setup` gets the
// setup program as read.
std::string FolderProblem(const fs::path& folder, const wchar_t* setupName, ProgramFile* setup) {
  std::error_code error;
  const fs::file_status status = fs::status(folder, error);
  // A missing folder may set the error as well; it is let through here to get its own message
  // below.
  if (error && status.type() != fs::file_type::not_found) {
    return Text(folder) + " cannot be read: " + error.message() + ".";
  }
  if (!fs::exists(status)) return "There is no folder " + Text(folder) + ".";
  if (!fs::is_directory(status)) {
    return Text(folder) + " is a file: give the folder that holds the setup program.";
  }
  // Opened only to learn whether the folder can be listed; the entries are not used. The program's
  // own test further down would not tell an unreadable folder from one without the program.
  fs::directory_iterator listing(folder, error);
  if (error) return "The folder " + Text(folder) + " cannot be read: " + error.message() + ".";
  const std::string name = Text(setupName);
  const fs::path program = folder / setupName;
  if (!fs::exists(program, error)) {
    return "No " + name + " in " + Text(folder) +
           ": on this Windows ZelquorInstaller runs that one, and no other.";
  }
  *setup = ReadProgramFile(program);
  switch (setup->kind) {
    case ProgramFile::Kind::kUnreadable:
      return Text(program) + " cannot be read: " + setup->error + ".";
    case ProgramFile::Kind::kNotAProgram:
      return Text(program) +
             " is not a program: Windows cannot run it (the shell would show its "
             "error box), and ZelquorInstaller would end with a failure.";
    case ProgramFile::Kind::kOtherMachine:
      return Text(program) + " is a program for another processor: this Windows cannot run it.";
    case ProgramFile::Kind::kX64:
      if (ThisWindowsIs32Bit()) {
        return Text(program) + " is a 64-bit program: this 32-bit Windows cannot run it.";
      }
      break;
    // A 32-bit program passes on either Windows, even under the name setupX64.exe. NothingToJudge
    // brings that mismatch up if the run then installs nothing.
    case ProgramFile::Kind::kX86:
      break;
  }
  return "";
}

// The kit's failing package, from its resources, written to `to`.
bool WriteFailingPackage(const fs::path& to) {
  // Each step needs the one before it, so a null at any of them falls through to the single test
  // below. The bytes belong to the loaded module and are not freed here.
  HRSRC found = FindResourceW(nullptr, L"FAILING_PACKAGE", MAKEINTRESOURCEW(10));
  HGLOBAL loaded = found != nullptr ? LoadResource(nullptr, found) : nullptr;
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (bytes == nullptr) return false;
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(bytes), SizeofResource(nullptr, found));
  return static_cast<bool>(out);
}

// Looks in the folder itself, not in its subfolders. An error while listing ends the loop and
// keeps the packages found so far.
std::vector<std::string> PackagesIn(const fs::path& folder) {
  std::vector<std::string> packages;
  std::error_code error;
  for (auto entry = fs::directory_iterator(folder, error);
       !error && entry != fs::directory_iterator(); entry.increment(error)) {
    std::wstring extension = entry->path().extension().wstring();
    // Lowered so that SETUP.MSI counts as a package too.
    for (wchar_t& c : extension) c = static_cast<wchar_t>(towlower(c));
    if (extension == L".msi" && entry->is_regular_file()) {
      packages.push_back(Text(entry->path().filename()));
    }
  }
  // The order of a directory listing is not specified; sorting gives the same run numbers each
  // time the same folder is checked.
  std::sort(packages.begin(), packages.end());
  return packages;
}

std::string Listed(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// One run the check makes: from where, with what made to fail.
struct PlannedRun {
  fs::path source;        // the folder copied as the setup program's
  bool ownFolder = true;  // started from it, else from another current folder
  std::string package;    // swapped for the kit's failing package; empty: none
  std::string failure;    // as the report names it; empty: the folder as given
};

constexpr char kUsage[] =
    "usage: UpdaterTestKit.exe --check-setup FOLDER [--once] [--failing FOLDER] "
    "[--uninstall \"COMMAND\"] [--installer NAME] [--timeout SECONDS] [--keep]";

}  // namespace

// The tests that can refuse stand first, before a folder is copied or the setup program is run.
// After them, what goes wrong with one planned failure is noted and the other runs go on, while a
// folder that cannot be copied ends the check. The exit code comes from the last stage: 2 when a
// plain run had nothing to judge, else 1 or 0 by the findings.
int CheckSetup(int argc, wchar_t** argv) {
  // argv[2] is the folder and the options start at argv[3], so with fewer than three arguments
  // there is no folder to check.
  if (argc < 3) {
    Say(kUsage);
    return kCannotCheck;
  }
  const fs::path folder = fs::absolute(argv[2]);
  bool once = false;
  bool keep = false;
  fs::path failing;
  std::wstring uninstall;
  std::string installer;
  WatchLimits limits;
  for (int i = 3; i < argc; ++i) {
    const std::wstring argument = argv[i];
    // An option given last without its value matches no branch below and ends in the usage text,
    // so argv is not read past its end.
    const bool hasValue = i + 1 < argc;
    if (argument == L"--once") {
      once = true;
    } else if (argument == L"--keep") {
      keep = true;
    } else if (argument == L"--failing" && hasValue) {
      failing = fs::absolute(argv[++i]);
    } else if (argument == L"--uninstall" && hasValue) {
      uninstall = argv[++i];
    } else if (argument == L"--installer" && hasValue) {
      installer = Text(argv[++i]);
    } else if (argument == L"--timeout" && hasValue) {
      // _wtoi gives 0 for text that is no number, and the maximum lifts that to 1: "90" becomes
      // 90000 ms, "abc" becomes 1000 ms.
      limits.timeoutMs = static_cast<unsigned>(std::max(1, _wtoi(argv[++i]))) * 1000;
    } else {
      Say(kUsage);
      return kCannotCheck;
    }
  }
  Say("This check runs your real installation, elevated: run it on a test machine.");
  const wchar_t* setupName = SetupForThisWindows();
  ProgramFile setup;
  std::string problem = FolderProblem(folder, setupName, &setup);
  ProgramFile failingSetup;
  // The failing variant is held to the same tests and the same setup name, but only once the main
  // folder has passed. The prefix tells the author which of the two folders is meant.
  if (problem.empty() && !failing.empty()) {
    problem = FolderProblem(failing, setupName, &failingSetup);
    if (!problem.empty()) problem = "--failing: " + problem;
  }
  if (!problem.empty()) {
    Say(problem);
    return kCannotCheck;
  }
  if (!RunsAsAdministrator()) {
    Say("It must run as administrator, as ZelquorInstaller does: start it from a command prompt "
        "opened with \"Run as administrator\".");
    return kCannotCheck;
  }
  const std::string zelquor = RealZelquorFound();
  if (!zelquor.empty()) {
    Say("It does not run on a machine with Zelquor: " + zelquor + ".");
    return kCannotCheck;
  }
  const fs::path launcher = KitFolder() / L"ZelquorInstaller.exe";
  if (!fs::exists(launcher)) {
    Say("No ZelquorInstaller.exe beside the kit: " + Text(launcher));
    return kCannotCheck;
  }
  // Kept for NothingToJudge, which gives a signed launcher as the likely reason when no setup
  // program was started.
  const bool launcherSigned = ReadProgramFile(launcher).signed_;

  // With a.msi and b.msi in the folder and --failing given, the plan is: 1 from its own folder, 2
  // from another folder, 3 with a.msi swapped, 4 with b.msi swapped, 5 the failing variant.
  std::vector<PlannedRun> plan = {{folder, true, "", ""}};
  // This second plain run is what the rule on the current folder is compared with. Under --once
  // there is one plain run, so that rule has nothing to differ from; the runs made to fail stay in
  // the plan.
  if (!once) plan.push_back({folder, false, "", ""});
  std::vector<std::string> notMade;
  const std::vector<std::string> packages = PackagesIn(folder);
  for (const std::string& package : packages) {
    plan.push_back({folder, true, package, package + " swapped for the kit's failing package"});
  }
  if (packages.empty()) {
    notMade.push_back(
        "a failure the check makes: there is no Windows Installer package (*.msi) "
        "in the folder to swap for the kit's failing one");
  }
  if (!failing.empty()) {
    plan.push_back({failing, true, "", "the failing variant " + Text(failing)});
  } else if (packages.empty()) {
    notMade.push_back(
        "a failure you bring: give --failing FOLDER, a copy of the folder whose "
        "installation fails (a package that fails, an installer made to fail)");
  }

  ProcessWatch watch(ProcessWatch::Start::kThroughTheShell);
  Say(std::string("Processes are watched through the kit's job") +
      (watch.JobWorks() ? " and a polled snapshot."
                        : ": not available here, a polled snapshot only."));

  const fs::path temp = TempFolder();
  const fs::path scratch = temp / L"UpdaterTestKit-check";
  std::error_code ignored;
  // An earlier check ended with --keep leaves its copies here. They must go first: the copy below
  // does not ask to overwrite, so it would stop at the files already there.
  fs::remove_all(scratch, ignored);
  // The state before the first run. It stays fixed for the whole check, while atStart is taken
  // anew for each run.
  const MachineTraces before = ReadMachineTraces(temp, scratch);
  std::vector<RecordedRun> runs;
  std::vector<std::string> made;
  std::vector<std::string> warnings;
  std::string nothing;
  // Stops after a plain run with nothing to judge, as the later runs start the same setup program
  // and would show no more.
  for (std::size_t index = 0; index < plan.size() && nothing.empty(); ++index) {
    const PlannedRun& planned = plan[index];
    // Numbered by place in the plan, so a run that is skipped leaves a gap: if run 3 cannot be
    // prepared, the next one is still run 4.
    const std::string number = std::to_string(index + 1);
    const fs::path place = scratch / ("run-" + number);
    const fs::path setupFolder = place / L"setup";
    const fs::path elsewhere = place / L"elsewhere";
    std::error_code error;
    // Also makes the run's own folder above it, which the copy on the next line needs. The folder
    // itself stays empty, so a setup program started from it finds none of its files through the
    // current folder.
    fs::create_directories(elsewhere, error);
    // A fresh copy for each run keeps the author's folder unchanged and keeps a package swapped in
    // one run out of the next.
    fs::copy(planned.source, setupFolder, fs::copy_options::recursive, error);
    if (!error) fs::copy_file(launcher, setupFolder / L"ZelquorInstaller.exe", error);
    if (error) {
      Say("The setup program's folder cannot be copied to " + Text(setupFolder) + ": " +
          error.message());
      fs::remove_all(scratch, ignored);
      return kCannotCheck;
    }
    if (!planned.package.empty() && !WriteFailingPackage(setupFolder / planned.package)) {
      notMade.push_back(planned.failure + ": the kit's failing package cannot be written");
      continue;
    }
    const MachineTraces atStart = ReadMachineTraces(temp, scratch);
    // Measured against the state before the first run: what an earlier run left can turn this one
    // into a repair or an update instead of a new installation.
    const std::vector<std::string> leftBefore = Added(before.installed, atStart.installed);
    if (!leftBefore.empty()) {
      warnings.push_back("Run " + number + " found what an earlier run installed still there (" +
                         Listed(leftBefore) +
                         "): give --uninstall \"COMMAND\", so that each run installs anew.");
    }
    RecordedRun run = watch.Run(
        {setupFolder / L"ZelquorInstaller.exe", planned.ownFolder ? setupFolder : elsewhere, {}},
        limits);
    run.fromOwnFolder = planned.ownFolder;
    run.failure = planned.failure;
    run.installerName = installer;
    // Taken before --uninstall runs, which could otherwise undo the change and make a real
    // installation look like none.
    const MachineTraces atEnd = ReadMachineTraces(temp, scratch);
    run.changedTheMachine = atEnd.installed != atStart.installed;
    Say("");
    Say("Run " + number + ". " + DescribeRun(run));
    const std::string nothingHere = NothingToJudge(
        run, launcherSigned, planned.source == folder ? setup : failingSetup, kThisKitIs32Bit);
    // Four outcomes. A plain run with nothing to judge ends the loop; a run made to fail with
    // nothing to judge is only noted. A run whose planned failure did not happen is noted too, but
    // stays in runs, as the other rules still apply to it. The rest are listed as made and judged.
    if (!nothingHere.empty() && planned.failure.empty()) {
      nothing = nothingHere;
    } else if (!nothingHere.empty()) {
      notMade.push_back(planned.failure + ": " + nothingHere);
    } else if (!planned.failure.empty() && !FailureNotMade(run).empty()) {
      notMade.push_back(planned.failure + ": " + FailureNotMade(run));
      runs.push_back(run);
    } else {
      made.push_back(number + ". " +
                     (planned.failure.empty()
                          ? (planned.ownFolder ? "from the setup program's own folder"
                                               : "from another current folder")
                          : "with " + planned.failure));
      runs.push_back(run);
    }
    // Done after a run with nothing to judge too, and after the last one, so that the final look
    // at the machine shows what the command leaves behind.
    if (!uninstall.empty()) {
      const long code = RunCommandAndWait(uninstall, limits.timeoutMs);
      Say("  --uninstall ended with " + (code < 0 ? std::string("nothing: it could not be started")
                                                  : CodeText(static_cast<unsigned long>(code))));
    }
    // Compared with this run's own start, so that it is not blamed for what an earlier run left.
    // The look comes after the uninstall command, so files that command clears away are not
    // reported.
    const std::vector<std::string> leftInTemp =
        Added(atStart.inTemp, ReadMachineTraces(temp, scratch).inTemp);
    if (!leftInTemp.empty()) {
      warnings.push_back("Run " + number + " left in the temporary folder: " + Listed(leftInTemp) +
                         ".");
    }
  }
  if (!keep) fs::remove_all(scratch, ignored);
  const std::vector<std::string> stillThere =
      Added(before.installed, ReadMachineTraces(temp, scratch).installed);
  if (!stillThere.empty()) {
    warnings.push_back("What the runs installed is still there (" + Listed(stillThere) + ")" +
                       (uninstall.empty()
                            ? ": give --uninstall \"COMMAND\"; the next check would refuse to run."
                            : ": --uninstall did not take it away."));
  }

  Say("");
  // Comes before the rules: with a plain run that showed nothing, a list of findings, or an empty
  // one, would say something about an installation that did not take place.
  if (!nothing.empty()) {
    Say("NOTHING TO CHECK: " + nothing);
    for (const std::string& warning : warnings) Say("WARNING: " + warning);
    return kCannotCheck;
  }
  Say("Runs made:");
  for (const std::string& run : made) Say("  " + run);
  for (const std::string& run : notMade) Say("Not made: " + run + ".");
  for (const std::string& warning : warnings) Say("WARNING: " + warning);
  // Asks again for each run, since runs also holds those whose planned failure did not happen. The
  // answer only changes the wording below, not the exit code.
  const bool failureMade = std::any_of(runs.begin(), runs.end(), [](const RecordedRun& run) {
    return !run.failure.empty() && FailureNotMade(run).empty();
  });

  const std::vector<Finding> findings = BrokenRules(runs);
  Say("");
  if (findings.empty()) {
    Say(failureMade ? "No rule of the guide was broken: the installation's result came through, "
                      "its failure too."
                    : "No rule of the guide was broken in these runs; none made the installation "
                      "fail, so a failure reported as a success is not ruled out (see \"Not "
                      "made\").");
    return kNothingBroken;
  }
  for (const Finding& finding : findings) {
    Say("BROKEN: " + finding.rule + " (docs/setup-programs.md" + finding.section + ")");
    Say("  " + finding.what);
    Say("  To mend: " + finding.mend);
  }
  // Counts findings, not rules: one rule broken in three runs is three here.
  Say(std::to_string(findings.size()) + " broken.");
  return kRuleBroken;
}
