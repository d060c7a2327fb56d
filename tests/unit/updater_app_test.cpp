// The update run: its start-up, its order and its exit codes.
#include "updater/updater_app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/fake/command_line_quote.h"
#include "tests/fake/program_run.h"
#include "tests/fake/updater_resources.h"
#include "updater/updater_names.h"

namespace {

const std::u16string kFolder = u"C:\\Program Files\\Zelquor\\Update\\";
const std::u16string kUpdater = kFolder + u"ZelquorUpdater.exe";
const std::u16string kDefaultInstaller = kFolder + u"ZelquorInstaller.exe";
const std::u16string kGivenInstaller = u"D:\\Downloads\\Zelquor Setup\\インストーラ.exe";

SimProgram Ends(win::DWORD code) {
  SimProgram program;
  program.exitCode = code;
  return program;
}

// An installation that takes ten minutes of the simulated clock, then ends with `code`.
SimProgram TakesTenMinutes(win::DWORD code) {
  SimProgram program = Ends(code);
  program.lifetimeMs = 10 * 60 * 1000;
  return program;
}

struct UpdaterWorld {
  SimulatedWindows os;
  explicit UpdaterWorld(const std::vector<std::u16string>& arguments)
      : os(kUpdater, BuildCommandLine(kUpdater, arguments)) {
    os.SetAppDataFolder(u"C:\\Users\\aki\\AppData\\Roaming");
    AddUpdaterResources(os);
  }
  ProgramRun Run() { return RunProgram<CPelmarinUpdaterApp>(os); }
};

struct ExitCase {
  const char* name;
  std::vector<std::u16string> arguments;
  std::function<void(SimulatedWindows&)> world;
  win::UINT expectedCode;
  bool expectedStart;           // the installer was handed to the shell
  bool expectedPrompt = false;  // the restart prompt was shown
};

void PrintTo(const ExitCase& c, std::ostream* out) { *out << c.name; }

const ExitCase kExitCases[] = {
    {"installer ends with 0",
     {},
     [](SimulatedWindows& os) { os.AddProgram(kDefaultInstaller, Ends(0)); },
     0,
     true,
     true},
    {"installer ends with 1603",
     {},
     [](SimulatedWindows& os) { os.AddProgram(kDefaultInstaller, Ends(1603)); },
     1603,
     true},
    // The wait for the installer has no time limit.
    {"installer runs ten minutes, then ends with 0",
     {},
     [](SimulatedWindows& os) { os.AddProgram(kDefaultInstaller, TakesTenMinutes(0)); },
     0,
     true,
     true},
    {"installer runs ten minutes, then ends with 1603",
     {},
     [](SimulatedWindows& os) { os.AddProgram(kDefaultInstaller, TakesTenMinutes(1603)); },
     1603,
     true},
    {"installer asks for a restart",
     {},
     [](SimulatedWindows& os) { os.AddProgram(kDefaultInstaller, Ends(3010)); },
     3010,
     true},
    {"installer crashes",
     {},
     [](SimulatedWindows& os) { os.AddProgram(kDefaultInstaller, Ends(0xC0000005)); },
     0xC0000005,
     true},
    {"given installer",
     {u"/install", kGivenInstaller},
     [](SimulatedWindows& os) { os.AddProgram(kGivenInstaller, Ends(42)); },
     42,
     true},
    {"installer missing", {}, [](SimulatedWindows&) {}, 0, false},
    {"given installer missing",
     {u"/install", kGivenInstaller},
     [](SimulatedWindows& os) { os.AddProgram(kDefaultInstaller, Ends(42)); },
     0,
     false},
    {"installer cannot be started",
     {},
     [](SimulatedWindows& os) { os.AddFile(kDefaultInstaller); },
     0,
     true},
    {"installer's end cannot be observed",
     {},
     [](SimulatedWindows& os) {
       SimProgram program = Ends(7);
       program.waitFails = true;
       os.AddProgram(kDefaultInstaller, program);
     },
     0,
     true},
    {"installer's code cannot be read",
     {},
     [](SimulatedWindows& os) {
       SimProgram program = Ends(7);
       program.exitCodeUnreadable = true;
       os.AddProgram(kDefaultInstaller, program);
     },
     0,
     true},
    // Nothing to wait for: the prompt shows at once.
    {"no process handed back",
     {},
     [](SimulatedWindows& os) {
       SimProgram program = Ends(7);
       program.shellHandsNoProcess = true;
       os.AddProgram(kDefaultInstaller, program);
     },
     0,
     true,
     true},
    {"own path unreadable, no installer given",
     {},
     [](SimulatedWindows& os) {
       os.SetOwnPathUnreadable();
       os.AddProgram(kDefaultInstaller, Ends(5));
     },
     0,
     false},
    {"own path unreadable, installer given",
     {u"-install", kGivenInstaller},
     [](SimulatedWindows& os) {
       os.SetOwnPathUnreadable();
       os.AddProgram(kGivenInstaller, Ends(5));
     },
     5,
     true},
    // The updater does not wait for what its installer leaves behind.
    {"installer's child is not followed",
     {},
     [](SimulatedWindows& os) {
       SimProgram program = Ends(11);
       program.children = {kFolder + u"child.exe"};
       os.AddProgram(kDefaultInstaller, program);
       os.AddProgram(kFolder + u"child.exe", Ends(22));
     },
     11,
     true},
};

class UpdateRunExit : public testing::TestWithParam<ExitCase> {};

TEST_P(UpdateRunExit, EndsTheProcessWithTheExpectedCode) {
  const ExitCase& c = GetParam();
  UpdaterWorld world(c.arguments);
  c.world(world.os);
  const ProgramRun run = world.Run();
  EXPECT_EQ(run.exitCode, c.expectedCode);
  EXPECT_TRUE(run.endedByExitProcess);
  EXPECT_EQ(world.os.Called("ShellExecuteExW"), c.expectedStart);
  EXPECT_EQ(world.os.Called("DialogBoxParamW"), c.expectedPrompt);
  EXPECT_EQ(world.os.OpenHandleCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Situations, UpdateRunExit, testing::ValuesIn(kExitCases));

// A rejected command line returns to the framework, which ends the program with 0, and nothing of
// the run happens: no installer path, no product stopped, nothing backed up, nothing started.
TEST(UpdateRun, RejectedCommandLineDoesNothing) {
  for (const std::vector<std::u16string>& arguments : {std::vector<std::u16string>{u"/install"},
                                                       {u"/quiet"},
                                                       {u"/install", std::u16string(260, u'a')}}) {
    UpdaterWorld world(arguments);
    world.os.AddProgram(kDefaultInstaller, Ends(5));
    const ProgramRun run = world.Run();
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_FALSE(run.endedByExitProcess);
    EXPECT_EQ(world.os.Calls(),
              (std::vector<std::string>{"SetDefaultDllDirectories", "SetProcessMitigationPolicy",
                                        "SetProcessMitigationPolicy", "GetModuleFileNameW",
                                        "GetFileAttributesW", "LoadLibraryExW",
                                        "InitCommonControlsEx", "GetCommandLineW"}));
  }
}

TEST(UpdateRun, RunsItsStepsInOrder) {
  UpdaterWorld world({});
  world.os.AddProgram(kDefaultInstaller, Ends(0));
  world.Run();
  std::vector<std::string> steps;
  for (const std::string& call : world.os.Calls()) {
    if (call == "GetModuleFileNameW" || call == "FindWindowW" || call == "EnumProcesses" ||
        call == "SHGetSpecialFolderLocation" || call == "PathFileExistsW" ||
        call == "ShellExecuteExW" || call == "ExitProcess") {
      steps.push_back(call);
    }
  }
  // The own path (to look for a ".local" redirection beside it), the installer path, the
  // product's windows, its processes (after the own name), the data folder, the installer.
  EXPECT_EQ(steps, (std::vector<std::string>{"GetModuleFileNameW", "GetModuleFileNameW",
                                             "FindWindowW", "GetModuleFileNameW", "EnumProcesses",
                                             "SHGetSpecialFolderLocation", "PathFileExistsW",
                                             "ShellExecuteExW", "ExitProcess"}));
}

// A pass over the product's processes that runs out of memory as the process list grows reports
// failure, and the updater goes on as it would have: it backs up the data and runs the installer.
TEST(UpdateRun, GoesOnWhenTheProcessListFindsNoMemory) {
  std::vector<std::string> callsFromTheBackup[2];
  for (bool memoryRunsOut : {false, true}) {
    UpdaterWorld world({});
    world.os.AddProgram(kDefaultInstaller, Ends(0));
    for (int i = 0; i < 1100; ++i) {
      world.os.AddRunningProcess(u"C:\\Tools\\tool" + Utf8ToUtf16(std::to_string(i)) + u".exe",
                                 SimulatedWindows::kOwnProcessId);
    }
    // Enough for everything else the updater holds, not for the process list's second buffer.
    if (memoryRunsOut) world.os.SetAvailableMemory(8191);
    const ProgramRun run = world.Run();
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(world.os.Called("ShellExecuteExW"));
    EXPECT_EQ(world.os.Called("OpenProcess"), !memoryRunsOut);
    const std::vector<std::string>& calls = world.os.Calls();
    callsFromTheBackup[memoryRunsOut].assign(
        std::find(calls.begin(), calls.end(), "SHGetSpecialFolderLocation"), calls.end());
  }
  EXPECT_FALSE(callsFromTheBackup[1].empty());
  EXPECT_EQ(callsFromTheBackup[1], callsFromTheBackup[0]);
}

// A ".local" redirection beside the updater (a file or a folder) would give it Common Controls
// from there: it loads none, and ends as for a rejected command line, with 0 and nothing done.
TEST(UpdateRun, RedirectionBesideTheUpdaterEndsItBeforeAnything) {
  for (bool folder : {true, false}) {
    UpdaterWorld world({});
    world.os.AddProgram(kDefaultInstaller, Ends(5));
    if (folder) {
      world.os.AddFolder(kUpdater + u".local");
    } else {
      world.os.AddFile(kUpdater + u".local");
    }
    const ProgramRun run = world.Run();
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_FALSE(world.os.CommonControlsLoaded());
    EXPECT_FALSE(world.os.Called("InitCommonControlsEx"));
    EXPECT_FALSE(world.os.Called("GetCommandLineW"));
    EXPECT_FALSE(world.os.Called("ShellExecuteExW"));
  }
}

// Where memory for the name beside it runs out, no redirection can be looked for: the Common
// Controls are loaded as where the own path cannot be read, and the run goes on.
TEST(UpdateRun, LooksForNoRedirectionWithoutMemoryForItsName) {
  UpdaterWorld world({});
  world.os.AddProgram(kDefaultInstaller, Ends(5));
  // Enough for the own path's first buffer of 260 characters, not for "<own path>.local" beside it.
  const std::size_t localName = (kUpdater.size() + 7) * sizeof(char16_t);
  world.os.SetAvailableMemory(260 * sizeof(char16_t) + localName - 1);
  const ProgramRun run = world.Run();
  EXPECT_TRUE(world.os.CommonControlsLoaded());
  EXPECT_TRUE(world.os.Called("InitCommonControlsEx"));
  EXPECT_TRUE(world.os.Called("ShellExecuteExW"));
  EXPECT_EQ(run.exitCode, 5u);
}

// Without one it loads comctl32 by its name (the manifest's version 6) before its first call.
TEST(UpdateRun, LoadsTheCommonControlsByName) {
  UpdaterWorld world({});
  world.os.AddProgram(kDefaultInstaller, Ends(5));
  world.Run();
  ASSERT_FALSE(world.os.LibraryLoads().empty());
  EXPECT_EQ(world.os.LibraryLoads()[0].path, u"comctl32.dll");
  EXPECT_EQ(world.os.LibraryLoads()[0].flags, 0u);
  EXPECT_TRUE(world.os.CommonControlsLoaded());
  EXPECT_LT(std::find(world.os.Calls().begin(), world.os.Calls().end(), "LoadLibraryExW"),
            std::find(world.os.Calls().begin(), world.os.Calls().end(), "InitCommonControlsEx"));
}

TEST(UpdateRun, StartsTheInstallerItWasGiven) {
  UpdaterWorld world({u"/install", kGivenInstaller, u"/backupdir", u"D:\\data"});
  world.os.AddProgram(kGivenInstaller, Ends(0));
  world.Run();
  ASSERT_EQ(world.os.ShellRequests().size(), 1u);
  EXPECT_EQ(world.os.ShellRequests()[0].file, kGivenInstaller);
  EXPECT_EQ(world.os.ShellRequests()[0].parameters, u"");
  EXPECT_FALSE(world.os.Called("SHGetSpecialFolderLocation"));
}

// After an installer that ended with 0, whatever the person does at the prompt, the updater ends
// with 0; only the restart-now button (or Enter, which presses it) restarts Windows.
struct PromptCase {
  const char* name;
  SimAnswer answer;
  bool expectedRestart;
};

void PrintTo(const PromptCase& c, std::ostream* out) { *out << c.name; }

class UpdateRunPrompt : public testing::TestWithParam<PromptCase> {};

TEST_P(UpdateRunPrompt, RestartsOnlyOnRestartNow) {
  UpdaterWorld world({});
  world.os.AddProgram(kDefaultInstaller, Ends(0));
  world.os.SetAnswer(GetParam().answer);
  const ProgramRun run = world.Run();
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_TRUE(run.endedByExitProcess);
  EXPECT_EQ(world.os.Called("ExitWindowsEx"), GetParam().expectedRestart);
  EXPECT_EQ(world.os.RestartRequests().size(), GetParam().expectedRestart ? 1u : 0u);
  // The prompt is gone before the process ends: its windows, brush and banner with it.
  EXPECT_EQ(world.os.LiveWindowCount(), 0u);
  EXPECT_LE(world.os.LiveGdiObjects().size(), 1u) << "at most the title font";
  EXPECT_EQ(world.os.OpenHandleCount(), 0u);
  const std::vector<std::string>& calls = world.os.Calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), "ExitProcess");
}

INSTANTIATE_TEST_SUITE_P(
    Answers, UpdateRunPrompt,
    testing::Values(PromptCase{"restart_later", SimAnswer::kRestartLater, false},
                    PromptCase{"restart_now", SimAnswer::kRestartNow, true},
                    PromptCase{"enter", SimAnswer::kEnter, true},
                    PromptCase{"prompt_cannot_be_made", SimAnswer::kNoDialog, false}),
    [](const testing::TestParamInfo<PromptCase>& info) { return std::string(info.param.name); });

// A restart that Windows refuses is not reported: the updater still ends with 0.
TEST(UpdateRun, EndsWithZeroWhenTheRestartIsRefused) {
  for (const char* failing : {"OpenProcessToken", "AdjustTokenPrivileges", "ExitWindowsEx"}) {
    UpdaterWorld world({});
    world.os.AddProgram(kDefaultInstaller, Ends(0));
    world.os.SetAnswer(SimAnswer::kRestartNow);
    world.os.FailCallsNamed(failing);
    const ProgramRun run = world.Run();
    EXPECT_EQ(run.exitCode, 0u) << failing;
    EXPECT_TRUE(run.endedByExitProcess) << failing;
  }
}

// ---- One update at a time, on a machine that two runs share.

const std::u16string kOtherInstaller = kFolder + u"other.exe";

// A second updater started from the same file, with its own installer (which would fail, so that
// it would show no prompt of its own were it to run).
SimulatedWindows::SimLaterStart SecondUpdater() {
  SimulatedWindows::SimLaterStart start;
  start.path = kUpdater;
  start.commandLine = BuildCommandLine(kUpdater, {u"/install", kOtherInstaller});
  start.program.runsCode = [](SimulatedWindows& os) {
    return RunProgram<CPelmarinUpdaterApp>(os).exitCode;
  };
  return start;
}

const SimProcess& OnlyLaterStart(const SimulatedWindows& os) {
  EXPECT_EQ(os.LaterStarted().size(), 1u);
  return *os.FindProcess(os.LaterStarted().at(0));
}

// An updater that finds another update running closes nothing, ends nothing, copies nothing and
// runs nothing.
TEST(OneUpdateAtATime, AnUpdaterThatFindsOneRunningDoesNothing) {
  UpdaterWorld world({u"/backupdir", u"C:\\Users\\aki\\Documents\\data"});
  world.os.AddProgram(kDefaultInstaller, Ends(5));
  const win::DWORD first = world.os.AddRunningProcess(u"C:\\Temp\\ZelquorUpdater.exe", 4);
  world.os.AddMutex(kUpdateLockName, SimOwner::kAdministrators, first);
  SimProgram product;
  product.libraries = {u"C:\\Program Files\\Zelquor\\ZelquorCore.dll"};
  const win::DWORD productId =
      world.os.AddRunningProcess(u"C:\\Program Files\\Zelquor\\Zelquor.exe", 4, product);
  world.os.AddTopLevelWindow(productId, g_strMainFrameClass.GetString(),
                             SimCloseAnswer::kClosesAndEnds);

  const ProgramRun run = world.Run();

  EXPECT_EQ(run.exitCode, 1618u);
  EXPECT_TRUE(run.endedByExitProcess);
  EXPECT_TRUE(world.os.Events().empty()) << "no window closed, no process ended, nothing started";
  EXPECT_FALSE(world.os.Called("FindWindowW"));
  EXPECT_FALSE(world.os.Called("EnumProcesses"));
  EXPECT_TRUE(world.os.FileOperations().empty());
  EXPECT_FALSE(world.os.Called("ShellExecuteExW"));
  EXPECT_EQ(world.os.DialogsShown(), 0);
  EXPECT_EQ(world.os.OpenHandleCount(), 0u);
  EXPECT_EQ(world.os.FindMutex(kUpdateLockName)->holderId, first) << "the first one's lock, kept";
}

// A second updater started while the first one's installation runs ends with 1618 at once: it
// ends neither the first one's installer nor starts a second installation; the first ends with
// its installer's code.
TEST(OneUpdateAtATime, ASecondUpdaterDuringTheInstallationEndsWith1618) {
  UpdaterWorld world({});
  world.os.AddProgram(kDefaultInstaller, TakesTenMinutes(1603));
  world.os.AddProgram(kOtherInstaller, Ends(5));
  SimulatedWindows::SimLaterStart second = SecondUpdater();
  second.afterStartOf = kDefaultInstaller;
  second.afterMs = 3000;
  world.os.StartLater(second);

  const ProgramRun run = world.Run();

  EXPECT_EQ(run.exitCode, 1603u);
  EXPECT_EQ(OnlyLaterStart(world.os).exitCode, 1618u);
  EXPECT_FALSE(world.os.FindProcess(kDefaultInstaller)->terminated);
  EXPECT_EQ(world.os.FindProcess(kOtherInstaller), nullptr) << "a second installation started";
  EXPECT_EQ(world.os.FindMutex(kUpdateLockName), nullptr) << "let go of, and gone";
}

// The restart prompt holds the lock too: a second updater started while it is open ends with
// 1618, and "restart now" then restarts Windows with no installation of the second one running.
TEST(OneUpdateAtATime, ASecondUpdaterWhileThePromptIsOpenEndsWith1618) {
  UpdaterWorld world({});
  world.os.AddProgram(kDefaultInstaller, Ends(0));
  world.os.AddProgram(kOtherInstaller, TakesTenMinutes(5));
  world.os.SetAnswer(SimAnswer::kRestartNow);
  SimulatedWindows::SimLaterStart second = SecondUpdater();
  second.whenAPromptShows = true;
  world.os.StartLater(second);

  const ProgramRun run = world.Run();

  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(OnlyLaterStart(world.os).exitCode, 1618u);
  EXPECT_EQ(world.os.FindProcess(kOtherInstaller), nullptr);
  ASSERT_EQ(world.os.RestartRequests().size(), 1u);
  EXPECT_TRUE(world.os.RestartRequests()[0].accepted);
}

// Once the first one has ended, the next one runs; so does one after an updater that the person
// ended at its prompt: its lock went with it.
TEST(OneUpdateAtATime, TheNextUpdaterRunsOnceTheFirstHasEnded) {
  for (bool firstEndedAtItsPrompt : {false, true}) {
    UpdaterWorld world({u"/install", kOtherInstaller});
    world.os.AddProgram(kDefaultInstaller, Ends(0));
    world.os.AddProgram(kOtherInstaller, Ends(5));
    if (firstEndedAtItsPrompt) world.os.SetFirstAnswer(SimAnswer::kEndsTheProgram);
    const SimProgram first = SecondUpdater().program;
    const win::DWORD firstId = world.os.StartNow(kUpdater, BuildCommandLine(kUpdater, {}), first);
    EXPECT_EQ(world.os.FindProcess(firstId)->exitCode, firstEndedAtItsPrompt ? 1u : 0u);
    EXPECT_EQ(world.os.FindMutex(kUpdateLockName), nullptr);

    const ProgramRun run = world.Run();

    EXPECT_EQ(run.exitCode, 5u) << "first ended at its prompt: " << firstEndedAtItsPrompt;
    EXPECT_NE(world.os.FindProcess(kOtherInstaller), nullptr);
  }
}

TEST(UpdateRun, StartsUp) {
  UpdaterWorld world({u"/quiet"});
  CPelmarinUpdaterApp app(world.os);
  AfxWinMain(app);
  EXPECT_EQ(world.os.DllDirectoryFlags(), win::LOAD_LIBRARY_SEARCH_SYSTEM32);
  EXPECT_EQ(world.os.CommonControlClasses(), win::ICC_WIN95_CLASSES);
  EXPECT_EQ(app.m_pszRegistryKey, u"Zelquor, Pelmarin Corporation");
  EXPECT_EQ(app.m_pszAppName, u"");
  EXPECT_EQ(app.m_pMainWnd, nullptr);
}

TEST(UpdaterApp, NamesTheProduct) {
  SimulatedWindows os(kUpdater, u"x");
  CPelmarinUpdaterApp app(os);
  EXPECT_EQ(app.m_strProductTag, u"Zelquor");
  EXPECT_EQ(g_strMainFrameClass, u"ZelquorMainFrameClass");
}

TEST(UpdaterApp, CarriesItsClassInformation) {
  SimulatedWindows os(kUpdater, u"x");
  CPelmarinUpdaterApp app(os);
  EXPECT_STREQ(app.GetRuntimeClass()->m_lpszClassName, "CPelmarinUpdaterApp");
  EXPECT_TRUE(app.IsKindOf(RUNTIME_CLASS(CWinApp)));
  const AFX_MSGMAP* map = app.GetMessageMap();
  EXPECT_EQ(map->lpEntries[0].nMessage, 0u) << "the map is empty";
  EXPECT_EQ(map->pBaseMap, CWinApp::GetThisMessageMap());
}

}  // namespace
