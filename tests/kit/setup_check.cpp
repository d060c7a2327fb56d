#include "tests/kit/setup_check.h"

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/kit/kit_windows.h"
#include "tests/kit/process_watch.h"
#include "tests/kit/setup_check_rules.h"

namespace fs = std::filesystem;

namespace {

constexpr int kNothingBroken = 0;
constexpr int kRuleBroken = 1;
constexpr int kCannotCheck = 2;

void Say(const std::string& text) {
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

fs::path KitFolder() {
  wchar_t path[32768];
  const DWORD length = GetModuleFileNameW(nullptr, path, 32768);
  return fs::path(std::wstring(path, length)).parent_path();
}

const wchar_t* SetupForThisWindows() {
#if defined(_WIN64)
  return L"setupX64.exe";
#else
  BOOL wow64 = FALSE;
  IsWow64Process(GetCurrentProcess(), &wow64);
  return wow64 ? L"setupX64.exe" : L"setupX86.exe";
#endif
}

constexpr char kUsage[] =
    "usage: UpdaterTestKit.exe --check-setup FOLDER [--once] [--uninstall \"COMMAND\"] "
    "[--installer NAME] [--timeout SECONDS] [--keep]";

}  // namespace

int CheckSetup(int argc, wchar_t** argv) {
  if (argc < 3) {
    Say(kUsage);
    return kCannotCheck;
  }
  const fs::path folder = fs::absolute(argv[2]);
  bool once = false;
  bool keep = false;
  std::wstring uninstall;
  std::string installer;
  WatchLimits limits;
  for (int i = 3; i < argc; ++i) {
    const std::wstring argument = argv[i];
    const bool hasValue = i + 1 < argc;
    if (argument == L"--once") {
      once = true;
    } else if (argument == L"--keep") {
      keep = true;
    } else if (argument == L"--uninstall" && hasValue) {
      uninstall = argv[++i];
    } else if (argument == L"--installer" && hasValue) {
      installer = fs::path(argv[++i]).string();
    } else if (argument == L"--timeout" && hasValue) {
      limits.timeoutMs = static_cast<unsigned>(std::max(1, _wtoi(argv[++i]))) * 1000;
    } else {
      Say(kUsage);
      return kCannotCheck;
    }
  }
  Say("This check runs your real installation, elevated: run it on a test machine.");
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
  const wchar_t* setupName = SetupForThisWindows();
  if (!fs::exists(folder / setupName)) {
    Say("No " + fs::path(setupName).string() + " in " + folder.string() +
        ": on this Windows ZelquorInstaller runs that one, and no other.");
    return kCannotCheck;
  }
  const fs::path launcher = KitFolder() / L"ZelquorInstaller.exe";
  if (!fs::exists(launcher)) {
    Say("No ZelquorInstaller.exe beside the kit: " + launcher.string());
    return kCannotCheck;
  }
  ProcessWatch watch(ProcessWatch::Start::kThroughTheShell);
  Say(std::string("Processes are watched through the kit's job") +
      (watch.JobWorks() ? " and a polled snapshot."
                        : ": not available here, a polled snapshot only."));

  const fs::path scratch = TempFolder() / L"UpdaterTestKit-check";
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  std::vector<RecordedRun> runs;
  for (int number = 1; number <= (once ? 1 : 2); ++number) {
    const fs::path place = scratch / ("run-" + std::to_string(number));
    const fs::path setupFolder = place / L"setup";
    const fs::path elsewhere = place / L"elsewhere";
    std::error_code error;
    fs::create_directories(elsewhere, error);
    fs::copy(folder, setupFolder, fs::copy_options::recursive, error);
    if (!error) fs::copy_file(launcher, setupFolder / L"ZelquorInstaller.exe", error);
    if (error) {
      Say("The setup program's folder cannot be copied to " + setupFolder.string() + ": " +
          error.message());
      return kCannotCheck;
    }
    const bool own = number == 1;
    RecordedRun run = watch.Run(
        {setupFolder / L"ZelquorInstaller.exe", own ? setupFolder : elsewhere, {}}, limits);
    run.fromOwnFolder = own;
    run.installerName = installer;
    if (run.processes.empty()) {
      Say("ZelquorInstaller.exe could not be started through the shell.");
      return kCannotCheck;
    }
    Say("");
    Say("Run " + std::to_string(number) + ". " + DescribeRun(run));
    if (ReadRun(run).setup < 0) {
      Say("ZelquorInstaller started no setup program. A signed release's ZelquorInstaller runs "
          "only a setup program signed as the release is: sign yours, or check it with the kit "
          "of an unsigned build.");
      return kCannotCheck;
    }
    runs.push_back(run);
    if (!uninstall.empty()) {
      const long code = RunCommandAndWait(uninstall, limits.timeoutMs);
      Say("  --uninstall ended with " + (code < 0 ? std::string("nothing: it could not be started")
                                                  : CodeText(static_cast<unsigned long>(code))));
    }
  }
  if (!keep) fs::remove_all(scratch, ignored);

  const std::vector<Finding> findings = BrokenRules(runs);
  Say("");
  if (findings.empty()) {
    Say("No rule of the guide was broken: the installation's result came through.");
    return kNothingBroken;
  }
  for (const Finding& finding : findings) {
    Say("BROKEN: " + finding.rule + " (docs/setup-programs.md" + finding.section + ")");
    Say("  " + finding.what);
    Say("  To mend: " + finding.mend);
  }
  Say(std::to_string(findings.size()) + " broken.");
  return kRuleBroken;
}
