// Every Windows call a run makes fails in turn, one at a time, with the failure value Windows
// documents for it. For each situation of the two programs' exit-code tables, the run is first
// recorded as it is; then, for each call of that recording, a fresh run fails that call. Each run
// must end with the code the tables give for that failure, make no call after ExitProcess, end
// (no endless loop), and close every handle it opened. Calls added to the programs later are swept
// the same way without being listed here; only a call whose failure changes the exit code needs a
// word in the expectations below.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "setup_launcher/installer_app.h"
#include "tests/fake/command_line_quote.h"
#include "tests/fake/program_run.h"
#include "tests/fake/updater_resources.h"
#include "updater/updater_app.h"
#include "updater/updater_names.h"

namespace fs = std::filesystem;

namespace {

enum class Program { kUpdater, kLauncher };

const std::u16string kFolder = u"C:\\Zelquor 1.1.4\\";
const std::u16string kUpdater = kFolder + u"ZelquorUpdater.exe";
const std::u16string kDefaultInstaller = kFolder + u"ZelquorInstaller.exe";
const std::u16string kGivenInstaller = u"D:\\Downloads\\setup.exe";
const std::u16string kGivenData = u"D:\\data";
const std::u16string kTemp = u"C:\\Users\\aki\\AppData\\Local\\Temp";
const std::u16string kAppData = u"C:\\Users\\aki\\AppData\\Roaming";
const std::u16string kLauncher = kFolder + u"ZelquorInstaller.exe";
const std::u16string kSetup64 = kFolder + u"setupX64.exe";
const std::u16string kSetup32 = kFolder + u"setupX86.exe";
const std::u16string kChild = kFolder + u"engine.exe";
constexpr win::UINT kFatal = 1603;
constexpr win::UINT kUpdateRunning = 1618;

SimProgram Ends(win::DWORD code, std::vector<std::u16string> children = {}) {
  SimProgram program;
  program.exitCode = code;
  program.children = std::move(children);
  return program;
}

// The setup program's child: it outlives the setup program by a second.
SimProgram Lives(win::DWORD code) {
  SimProgram program = Ends(code);
  program.lifetimeMs = 1000;
  return program;
}

template <typename Change>
SimProgram With(SimProgram program, Change change) {
  change(program);
  return program;
}

struct Situation {
  const char* name;
  Program program;
  std::vector<std::u16string> arguments;
  std::function<void(SimulatedWindows&)> world;
  // The exit code of the run as it is.
  win::UINT code;
  // Launcher only: the code when the system looks like 32-bit Windows, and when the setup
  // program's child is not found (the setup program's own code).
  win::UINT codeOn32Bit = kFatal;
  win::UINT setupOwnCode = 0;
  // The signer the release requires of what it runs; none: an unsigned build.
  SignerName signer = {};
  // Updater only, where another update holds the lock: the code when a call that judges the lock
  // fails, and the run goes on as without it.
  std::optional<win::UINT> codeWithoutTheLock = std::nullopt;
};

// A signed release's signer, and another one.
const std::vector<win::BYTE> kMaker = {0x30, 0x0b, 0x31, 0x09, 0x30, 0x07, 0x06,
                                       0x03, 0x55, 0x04, 0x03, 0x0c, 0x00};
const std::vector<win::BYTE> kOther = {0x30, 0x0b, 0x31, 0x09, 0x30, 0x07, 0x06,
                                       0x03, 0x55, 0x04, 0x0a, 0x0c, 0x00};
const SignerName kSignedRelease = {kMaker.data(), static_cast<win::DWORD>(kMaker.size())};

void PrintTo(const Situation& s, std::ostream* out) { *out << s.name; }

std::size_t FirstIndex(const std::vector<std::string>& calls, const std::string& name) {
  return std::find(calls.begin(), calls.end(), name) - calls.begin();
}

// The first call of that name after position `after`.
std::size_t FirstIndexAfter(const std::vector<std::string>& calls, const std::string& name,
                            std::size_t after) {
  const auto from = calls.begin() + std::min(after + 1, calls.size());
  return std::find(from, calls.end(), name) - calls.begin();
}

std::size_t LastIndex(const std::vector<std::string>& calls, const std::string& name) {
  const auto found = std::find(calls.rbegin(), calls.rend(), name);
  return found == calls.rend() ? calls.size() : calls.rend() - found - 1;
}

bool IsOneOf(const std::string& call, std::initializer_list<const char*> names) {
  return std::find(names.begin(), names.end(), call) != names.end();
}

// Whether the failing call decides a signed release's check of the program it is about to run:
// opening the file, loading wintrust and crypt32, the verdict (not the closing of its state) and
// the signer. Any of them failing counts as a file that fails the check.
bool DecidesTheCheck(const std::vector<std::string>& calls, std::size_t failing,
                     std::size_t after) {
  const std::string& call = calls[failing];
  if (failing <= after || failing >= FirstIndex(calls, "ShellExecuteExW")) return false;
  if (call == "WinVerifyTrust") return failing != LastIndex(calls, call);
  return IsOneOf(call, {"CreateFileW", "GetSystemDirectoryW", "LoadLibraryExW",
                        "WTHelperProvDataFromStateData", "WTHelperGetProvSignerFromChain",
                        "WTHelperGetProvCertFromChain", "CertCompareCertificateName"});
}

// The updater's table, for a failure of call `failing` of the recorded run `calls`: a failure that
// leaves it without an installer to run, or without its end or code, gives 0. Everything else it
// does (start-up, stopping the product, the backup, the prompt and the restart) is best effort.
win::UINT UpdaterCodeWhenFails(const Situation& s, const std::vector<std::string>& calls,
                               std::size_t failing) {
  const std::string& call = calls[failing];
  // The update lock that cannot be made, opened, or judged by its owner or its holder does not
  // count: the run goes on as without it.
  if (s.codeWithoutTheLock &&
      IsOneOf(call, {"ConvertStringSecurityDescriptorToSecurityDescriptorW", "CreateMutexW",
                     "GetSecurityInfo", "WaitForSingleObject"})) {
    return *s.codeWithoutTheLock;
  }
  if (s.codeWithoutTheLock && call == "EqualSid" && failing == FirstIndex(calls, call)) {
    return *s.codeWithoutTheLock;
  }
  const bool defaultInstaller =
      std::find(s.arguments.begin(), s.arguments.end(), u"/install") == s.arguments.end();
  // Working out the default installer beside the updater: its own path, folder and backslash,
  // read after the command line (the look for a ".local" redirection before it reads the own path
  // too; where that read fails, it cannot look, and the run goes on).
  if (defaultInstaller &&
      IsOneOf(call, {"GetModuleFileNameW", "PathRemoveFileSpecW", "PathAddBackslashW"}) &&
      failing == FirstIndexAfter(calls, call, FirstIndex(calls, "GetCommandLineW"))) {
    return 0;
  }
  // The test whether the installer exists comes last of all such tests, right before its start.
  if (call == "PathFileExistsW" && failing == LastIndex(calls, call)) return 0;
  // A signed release's check of the installer, right after that test.
  if (DecidesTheCheck(calls, failing, LastIndex(calls, "PathFileExistsW"))) return 0;
  if (call == "ShellExecuteExW") return 0;
  if (IsOneOf(call, {"WaitForSingleObject", "GetExitCodeProcess"}) &&
      failing > FirstIndex(calls, "ShellExecuteExW")) {
    return 0;
  }
  return s.code;
}

// The launcher's table, for a failure of call `failing` of the recorded run `calls`.
win::UINT LauncherCodeWhenFails(const Situation& s, const std::vector<std::string>& calls,
                                std::size_t failing) {
  const std::string& call = calls[failing];
  // A signed release's check of the setup program, after the trace line.
  if (DecidesTheCheck(calls, failing, FirstIndex(calls, "OutputDebugStringW"))) return kFatal;
  // Its own path or folder cannot be read (after the start-up; the look for a ".local" redirection
  // before it reads the own path too, and where that fails it cannot look, and the run goes on).
  if (IsOneOf(call, {"GetModuleFileNameW", "PathAddBackslashW"}) &&
      failing > FirstIndex(calls, "InitCommonControlsEx")) {
    return 0;
  }
  // The setup path names no file (the folder keeps the launcher's own name), or the setup program
  // cannot be started, or its or its child's end or code cannot be observed.
  if (IsOneOf(call, {"PathRemoveFileSpecW", "PathFileExistsW", "ShellExecuteExW",
                     "WaitForSingleObject", "GetExitCodeProcess"})) {
    return kFatal;
  }
  // The 64-bit test cannot be made: the system is taken for 32-bit Windows.
  if (IsOneOf(call, {"GetModuleHandleW", "GetProcAddress", "IsWow64Process"})) {
    return s.codeOn32Bit;
  }
  // No child is found: the setup program's id, the snapshot or its walk fails.
  if (IsOneOf(call,
              {"GetProcessId", "CreateToolhelp32Snapshot", "Process32FirstW", "Process32NextW"})) {
    return s.setupOwnCode;
  }
  // The child cannot be opened. Opened first only to read its creation time, it still counts as
  // the child when that fails.
  if (call == "OpenProcess" && failing == LastIndex(calls, call)) return 0;
  return s.code;
}

const Situation kSituations[] = {
    // The updater's table.
    {"updater: argument rejected", Program::kUpdater, {u"/quiet"}, [](SimulatedWindows&) {}, 0},
    {"updater: own path unreadable, no installer given",
     Program::kUpdater,
     {},
     [](SimulatedWindows& os) {
       os.SetOwnPathUnreadable();
       os.AddProgram(kDefaultInstaller, Ends(5));
     },
     0},
    {"updater: installer missing", Program::kUpdater, {}, [](SimulatedWindows&) {}, 0},
    {"updater: installer cannot be started",
     Program::kUpdater,
     {},
     [](SimulatedWindows& os) { os.AddFile(kDefaultInstaller); },
     0},
    {"updater: installer's end cannot be observed",
     Program::kUpdater,
     {},
     [](SimulatedWindows& os) {
       os.AddProgram(kDefaultInstaller, With(Ends(5), [](SimProgram& p) { p.waitFails = true; }));
     },
     0},
    {"updater: installer's code cannot be read",
     Program::kUpdater,
     {},
     [](SimulatedWindows& os) {
       os.AddProgram(kDefaultInstaller,
                     With(Ends(5), [](SimProgram& p) { p.exitCodeUnreadable = true; }));
     },
     0},
    {"updater: no process handed back",
     Program::kUpdater,
     {},
     [](SimulatedWindows& os) {
       os.AddProgram(kDefaultInstaller,
                     With(Ends(5), [](SimProgram& p) { p.shellHandsNoProcess = true; }));
       os.SetDialogMinimised();  // the prompt then draws its icon
     },
     0},
    {"updater: installer fails",
     Program::kUpdater,
     {},
     [](SimulatedWindows& os) { os.AddProgram(kDefaultInstaller, Ends(kFatal)); },
     kFatal},
    {"updater: installer succeeds",
     Program::kUpdater,
     {},
     [](SimulatedWindows& os) { os.AddProgram(kDefaultInstaller, Ends(0)); },
     0},
    {"updater: given installer and data folder",
     Program::kUpdater,
     {u"/install", kGivenInstaller, u"/backupdir", kGivenData},
     [](SimulatedWindows& os) {
       os.AddProgram(kGivenInstaller, Ends(42));
       fs::remove_all(os.HostPathOf(kTemp + u"\\ZelquorBackup"));  // the backup folder is made
       // An administrator moved the profile: its junction is judged by its owner, and followed.
       os.AddJunction(u"C:\\Users\\aki", SimOwner::kAdministrators);
     },
     42},
    {"updater: signed release, installer of its signer",
     Program::kUpdater,
     {},
     [](SimulatedWindows& os) {
       os.AddProgram(kDefaultInstaller, Ends(5));
       os.SetSignature(kDefaultInstaller, {SimTrust::kValid, kMaker});
     },
     5,
     kFatal,
     0,
     kSignedRelease},
    {"updater: signed release, installer of another signer",
     Program::kUpdater,
     {u"/install", kGivenInstaller},
     [](SimulatedWindows& os) {
       os.AddProgram(kGivenInstaller, Ends(5));
       os.SetSignature(kGivenInstaller, {SimTrust::kValid, kOther});
     },
     0,
     kFatal,
     0,
     kSignedRelease},

    // One update at a time: another update holds the lock; its holder ended without letting go;
    // a program of the user's took the lock's name.
    {"updater: another update runs",
     Program::kUpdater,
     {},
     [](SimulatedWindows& os) {
       os.AddProgram(kDefaultInstaller, Ends(5));
       os.AddMutex(kUpdateLockName, SimOwner::kAdministrators,
                   os.AddRunningProcess(u"C:\\Temp\\ZelquorUpdater.exe", 4));
     },
     kUpdateRunning,
     kFatal,
     0,
     {},
     5},
    {"updater: the lock's holder ended without letting go",
     Program::kUpdater,
     {},
     [](SimulatedWindows& os) {
       os.AddProgram(kDefaultInstaller, Ends(5));
       SimProgram endsAtOnce;
       endsAtOnce.lifetimeMs = 0;
       os.AddMutex(kUpdateLockName, SimOwner::kAdministrators,
                   os.AddRunningProcess(u"C:\\Temp\\ZelquorUpdater.exe", 4, endsAtOnce));
     },
     5},
    {"updater: a program of the user's took the lock's name",
     Program::kUpdater,
     {},
     [](SimulatedWindows& os) {
       os.AddProgram(kDefaultInstaller, Ends(5));
       os.AddMutex(kUpdateLockName, SimOwner::kUser,
                   os.AddRunningProcess(u"C:\\Users\\aki\\squat.exe", 4));
     },
     5},

    // The launcher's table.
    {"launcher: own path unreadable",
     Program::kLauncher,
     {},
     [](SimulatedWindows& os) {
       os.SetOwnPathUnreadable();
       os.AddProgram(kSetup64, Ends(5));
     },
     0,
     0,
     0},
    {"launcher: setup file missing", Program::kLauncher, {}, [](SimulatedWindows&) {}, kFatal},
    {"launcher: only the 32-bit setup on 64-bit Windows",
     Program::kLauncher,
     {},
     [](SimulatedWindows& os) { os.AddProgram(kSetup32, Ends(32)); },
     kFatal,
     32},
    {"launcher: 32-bit Windows",
     Program::kLauncher,
     {},
     [](SimulatedWindows& os) {
       os.SetWow64(SimWow64::kNo);
       os.AddProgram(kSetup32, Ends(32));
     },
     32,
     32,
     32},
    {"launcher: setup cannot be started",
     Program::kLauncher,
     {},
     [](SimulatedWindows& os) { os.AddFile(kSetup64); },
     kFatal},
    {"launcher: setup's end cannot be observed",
     Program::kLauncher,
     {},
     [](SimulatedWindows& os) {
       os.AddProgram(kSetup64, With(Ends(5), [](SimProgram& p) { p.waitFails = true; }));
     },
     kFatal,
     kFatal,
     kFatal},
    {"launcher: child's code cannot be read",
     Program::kLauncher,
     {},
     [](SimulatedWindows& os) {
       os.AddProgram(kSetup64, Ends(1, {kChild}));
       os.AddProgram(kChild, With(Lives(2), [](SimProgram& p) { p.exitCodeUnreadable = true; }));
     },
     kFatal,
     kFatal,
     1},
    {"launcher: no process handed back",
     Program::kLauncher,
     {},
     [](SimulatedWindows& os) {
       os.AddProgram(kSetup64, With(Ends(9), [](SimProgram& p) { p.shellHandsNoProcess = true; }));
     },
     0},
    {"launcher: setup ends with its code",
     Program::kLauncher,
     {},
     [](SimulatedWindows& os) { os.AddProgram(kSetup64, Ends(3010)); },
     3010,
     kFatal,
     3010},
    {"launcher: child's code",
     Program::kLauncher,
     {},
     [](SimulatedWindows& os) {
       os.AddProgram(kSetup64, Ends(1, {kChild}));
       os.AddProgram(kChild, Lives(2));
     },
     2,
     kFatal,
     1},
    {"launcher: signed release, setup of its signer",
     Program::kLauncher,
     {},
     [](SimulatedWindows& os) {
       os.AddProgram(kSetup64, Ends(1, {kChild}));
       os.SetSignature(kSetup64, {SimTrust::kValid, kMaker});
       os.AddProgram(kChild, Lives(2));
     },
     2,
     kFatal,
     1,
     kSignedRelease},
    {"launcher: signed release, unsigned setup",
     Program::kLauncher,
     {},
     [](SimulatedWindows& os) { os.AddProgram(kSetup64, Ends(3010)); },
     kFatal,
     kFatal,
     kFatal,
     kSignedRelease},
    {"launcher: child cannot be opened",
     Program::kLauncher,
     {},
     [](SimulatedWindows& os) {
       os.AddProgram(kSetup64, Ends(1, {kChild}));
       os.AddProgram(kChild, With(Lives(2), [](SimProgram& p) { p.cannotBeOpened = true; }));
     },
     0,
     kFatal,
     1},
};

// The product as the updater finds it, so that stopping it makes every call it can: a main window
// that closes while its process lingers (and is then terminated), a 64-bit helper whose module list
// the 32-bit updater cannot read, and a program that is not the product's.
void ProductRunning(SimulatedWindows& os) {
  const std::u16string folder = u"C:\\Program Files\\Zelquor\\";
  SimProgram product;
  product.libraries = {folder + u"ZelquorCore.dll"};
  const win::DWORD productId = os.AddRunningProcess(folder + u"Zelquor.exe", 4, product);
  os.AddTopLevelWindow(productId, u"ZelquorMainFrameClass", SimCloseAnswer::kClosesAndLingers);
  SimProgram helper;
  helper.is64Bit = true;
  os.AddRunningProcess(folder + u"ZelquorHelper64.exe", 4, helper);
  os.AddRunningProcess(u"C:\\Windows\\explorer.exe", 4);
}

// The user's folders on the host disk, so that the backup makes every call it can: the data folder
// (by default, or given) with a file and a sub-folder, and the temporary folder with an earlier
// backup in it, whose folders the look for links walks. Each run starts from the same tree.
class UserFolders {
 public:
  UserFolders() {
    std::string base = (fs::temp_directory_path() / "zq-sweep-XXXXXX").string();
    if (mkdtemp(base.data()) == nullptr) throw std::runtime_error("no host folder");
    root_ = base;
    Write(Data() / "a.txt", "alpha");
    Write(Data() / "sub" / "b.txt", "beta");
  }
  ~UserFolders() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  void Prepare(SimulatedWindows& os) const {
    fs::remove_all(root_ / "temp");
    Write(root_ / "temp" / "ZelquorBackup" / "earlier" / "old.txt", "old");
    os.MapFolderToHost(kTemp, root_ / "temp");
    os.SetTempFolder(kTemp + u"\\");
    os.MapFolderToHost(kAppData, root_ / "roaming");
    os.MapFolderToHost(kGivenData, Data());
  }

 private:
  fs::path Data() const { return root_ / "roaming" / "Zelquor"; }
  static void Write(const fs::path& path, const char* text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }

  fs::path root_;
};

// The situation's world and program, with the call at `failing` made to fail.
struct SweepRun {
  SimulatedWindows os;
  win::UINT exitCode = 0;
  bool ended = true;  // false: the run made more calls than a run that ends could

  SweepRun(const Situation& s, const UserFolders& folders, std::size_t failing,
           std::size_t callLimit)
      : os(Self(s), BuildCommandLine(Self(s), s.arguments)) {
    os.SetAppDataFolder(kAppData);
    if (s.program == Program::kUpdater) {
      ProductRunning(os);
      folders.Prepare(os);
      // The restart prompt, where the run shows it; the person asks for the restart, so that the
      // restart's calls are swept too.
      AddUpdaterResources(os);
      os.SetAnswer(SimAnswer::kRestartNow);
    }
    s.world(os);
    os.FailCallAt(failing);
    os.LimitCalls(callLimit);
    try {
      exitCode = s.program == Program::kUpdater
                     ? RunProgram<CPelmarinUpdaterApp>(os, s.signer).exitCode
                     : RunProgram<CPelmarinInstallerApp>(os, s.signer).exitCode;
    } catch (const RunDoesNotEnd&) {
      ended = false;
    }
  }

  static std::u16string Self(const Situation& s) {
    return s.program == Program::kUpdater ? kUpdater : kLauncher;
  }
};

constexpr std::size_t kNoFailure = static_cast<std::size_t>(-1);

// What every run must leave behind, whatever failed.
void ExpectAClosedEnd(const SweepRun& run) {
  ASSERT_TRUE(run.ended) << "the run does not end";
  const std::vector<std::string>& calls = run.os.Calls();
  const std::size_t exit = FirstIndex(calls, "ExitProcess");
  EXPECT_TRUE(exit == calls.size() || exit == calls.size() - 1) << "a call after ExitProcess";
  EXPECT_EQ(run.os.OpenHandleCount(), 0u)
      << "process, snapshot, find, token, file or trust state handles left open";
  EXPECT_EQ(run.os.UnknownHandlesUsed(), 0) << "a handle waited for or closed that is not open";
  EXPECT_EQ(run.os.OpenFolderLists(), 0) << "the shell's item list is not freed";
  EXPECT_EQ(run.os.LiveSecurityDescriptors(), 0) << "an owner's descriptor is not freed";
  EXPECT_EQ(run.os.LoadedLibraryCount(), 0) << "wintrust or crypt32 is not freed";
  EXPECT_EQ(run.os.LiveWindowCount(), 0u) << "the prompt's windows are left";
  // The prompt's title font lives until the program ends, as it should; nothing else may.
  const std::vector<SimGdiObject> drawing = run.os.LiveGdiObjects();
  EXPECT_LE(drawing.size(), 1u) << "drawing objects left";
  for (const SimGdiObject& object : drawing) {
    EXPECT_EQ(object.kind, SimGdiObject::Kind::kFont) << "a drawing object other than the font";
  }
}

class FaultSweep : public testing::TestWithParam<Situation> {};

TEST_P(FaultSweep, EveryCallFailsInTurn) {
  const Situation& s = GetParam();
  const UserFolders folders;
  const SweepRun recorded(s, folders, kNoFailure, kNoFailure);
  EXPECT_EQ(recorded.exitCode, s.code) << "the run as it is";
  ExpectAClosedEnd(recorded);
  const std::vector<std::string>& calls = recorded.os.Calls();
  ASSERT_FALSE(calls.empty());

  for (std::size_t failing = 0; failing < calls.size(); ++failing) {
    SCOPED_TRACE(testing::Message() << "call " << failing << " (" << calls[failing] << ") fails");
    const SweepRun run(s, folders, failing, 10 * calls.size() + 100);
    ExpectAClosedEnd(run);
    // Up to the failing call the run is the recorded one.
    ASSERT_GT(run.os.Calls().size(), failing);
    EXPECT_TRUE(std::equal(calls.begin(), calls.begin() + failing + 1, run.os.Calls().begin()));
    EXPECT_EQ(run.exitCode, s.program == Program::kUpdater
                                ? UpdaterCodeWhenFails(s, calls, failing)
                                : LauncherCodeWhenFails(s, calls, failing));
  }
}

INSTANTIATE_TEST_SUITE_P(Situations, FaultSweep, testing::ValuesIn(kSituations));

}  // namespace
