// End-to-end scenarios, written once as data and run twice: against the simulated Windows and,
// with real stand-in programs, under Wine. Both runs must give the expected outcome; a
// disagreement means the simulation is wrong.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/win_types.h"

enum class ProgramUnderTest { kUpdater, kInstaller };

// The Windows a scenario runs in, with the build of the programs under test that it runs there.
enum class Windows {
  k64BitBuild,  // the 64-bit test build on 64-bit Windows (the host's Wine)
  kWow64,       // the 32-bit release programs on 64-bit Windows, under WOW64
  k32Bit,       // the 32-bit release programs on 32-bit Windows
};

// How a stand-in (or the real launcher) is signed. The scenarios' maker is a throwaway signer
// whose root the scenario's Windows trusts.
enum class Signature {
  kNone,
  kMaker,        // the maker's signature: what a signed release runs
  kOtherSigner,  // another signer's, under the same trusted root
  kUntrusted,    // the maker's very name, on a certificate that no trusted root vouches for
  kTampered,     // the maker's, then a byte of the file changed
};

// A file in the scenario's folder, beside the program under test.
struct StandIn {
  // File name. "{fillN}" grows so that the folder's path, a backslash and the name up to the end of
  // the fill are N characters long: long paths that fit any folder. "{setup}" is the setup program
  // the launcher must choose in the scenario's Windows (setupX64.exe on 64-bit Windows,
  // setupX86.exe on 32-bit), "{other setup}" the one it must not.
  std::u16string name;
  win::DWORD exitCode = 0;
  bool crash = false;  // ends by an access violation
  // How long it lives after its start (and after its children, when it waits for them), under
  // Wine and on the simulation's clock alike.
  unsigned sleepMs = 0;
  std::vector<std::u16string> children;  // started from the same folder when it starts
  bool waitChildren = false;             // its children have ended by the time it ends
  // It ends only once the program that started it has ended and nothing else that program
  // started still runs (a real setup's helper that stays up until the installation is over).
  // Only beside a real setup, which the simulation does not run.
  bool outlivesSiblings = false;
  bool notAProgram = false;  // a text file with a program's name
  bool isLauncher = false;   // the real ZelquorInstaller.exe
  // Ends with this code instead when, as it starts, the backup folder under the temporary folder
  // lacks a file of the scenario's data folder or holds it with other bytes (0: it does not look).
  win::DWORD codeWithoutBackup = 0;
  Signature signature = Signature::kNone;
  // As it starts, it tries what a program of the user's would do to its file while it runs: open
  // it for moving it aside (delete access, sharing everything). Windows lets a running program's
  // file be renamed; a file the program under test holds cannot be.
  bool triesToMove = false;
  // Not a stand-in but a real setup program or package, made from tests/e2e/setups: the file of
  // this name among them. It leaves no marker, so it is in neither `ran` nor `done`.
  std::u16string realSetup = u"";
  // A console program (the console build of the stand-in): Windows gives it a console host.
  bool console = false;
  // A file it reads as it starts, as a setup program reads its package: found beside itself, or
  // with `packageByRelativePath` in its current folder. Without it, it ends with
  // `codeWithoutPackage` instead.
  std::u16string package = u"";
  bool packageByRelativePath = false;
  win::DWORD codeWithoutPackage = 0;
  // Files beside it that it must be able to replace, as a setup program replaces the product's: as
  // it starts and again as it ends it opens each for writing, which fails while a running
  // program's image or library is the file (Outcome::held).
  std::vector<std::u16string> replaces = {};
  // A file of its own folder it waits for before its lifetime (`sleepMs`) begins: it lives exactly
  // as long as what it races with needs, on a fast machine or a slow one. At most
  // kWaitsForAtMostMs (times the kit's time scale), which only a broken run reaches; it then ends
  // with kWaitedOutCode instead, so that the run fails rather than passes slowly.
  std::u16string waitsFor = u"";
};
inline constexpr unsigned kWaitsForAtMostMs = 60000;
inline constexpr win::DWORD kWaitedOutCode = 1460;  // ERROR_TIMEOUT

// A link on the way to the backup folder, leading to the folder outside.
enum class TempLink {
  kNone,
  kTempFolder,   // the temporary folder itself is a link
  kFolderAbove,  // the temporary folder is "Above\Temp" in the profile, and "Above" is a link
};

// A file or folder of the user's data (or of an earlier backup), laid out before the run.
struct DataEntry {
  std::u16string path;        // relative, "\"-separated; a folder's ends with "\"
  std::string text = "";      // a file's bytes...
  std::uint64_t size = 0;     // ...or, when not 0, this many generated bytes, made at run time
  win::DWORD attributes = 0;  // FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_HIDDEN
};

// Where the scenario's data folder lies.
enum class DataPlace {
  kGiven,    // "data" beside the program under test, which the arguments name as "{dir}\data"
  kDefault,  // the folder Zelquor in the user's roaming application-data folder
};

// What a running program's main window does with WM_CLOSE.
enum class CloseAnswer {
  kCloses,   // it closes and the program ends
  kIgnores,  // nothing happens
  kLingers,  // it closes, but the program takes a while (longer than the run) to end
  // It closes, and the program saves the user's settings in its exit path, as programs do:
  // "settings.ini" in the data folder, kSavedSettingsSize bytes in pieces over kSavingMs, then it
  // ends.
  kSaves,
};

// What the thread of a running program's main window does while the program under test runs.
enum class WindowThread {
  kLoop,  // its message loop
  // As a product that started the updater and waits for it on its window's thread: retrieving its
  // messages meanwhile (MsgWaitForMultipleObjects), or not (WaitForSingleObject).
  kWaitsPumping,
  kWaitsBlocked,
  kStalls,         // it stops retrieving messages once its window is open (a deadlock, a loop)
  kStallsInClose,  // it stops inside its WM_CLOSE handler
  // A "Save changes?" box inside WM_CLOSE, which the person answers after kAskedMs; the box's own
  // loop retrieves the thread's messages meanwhile. The answer lets the window close.
  kAsksInClose,
};
inline constexpr unsigned kAskedMs = 3000;

// A program that is already running when the program under test starts: a stand-in started from
// the scenario's folder, waited for until its libraries are loaded and its window is open.
struct RunningProgram {
  std::u16string name;  // path under the scenario's folder, such as old\ZelquorUpdater.exe
  std::vector<std::u16string> libraries = {};  // empty libraries of ours, loaded from beside it
  std::u16string windowClass = u"";            // its top-level window's class; empty: no window
  CloseAnswer onClose = CloseAnswer::kCloses;
  // A 64-bit program, which only 64-bit Windows runs. Beside the 32-bit updater (WOW64) its module
  // list cannot be read; beside the 64-bit build it is a program like the updater.
  bool is64Bit = false;
  WindowThread thread = WindowThread::kLoop;
  // A watchdog: it starts this program (a stand-in beside it that loads `watchedLibraries` and
  // runs until it is ended) as it starts, and again `restartsAfterMs` after each end.
  std::u16string watches = u"";
  std::vector<std::u16string> watchedLibraries = {};
  unsigned restartsAfterMs = 0;
};

// Another updater that the person starts beside the program under test (an updater too): the
// same file, with its own arguments.
enum class OtherUpdaterStart {
  kNone,
  // A second one: started `afterMs` after the stand-in `afterStartOf` (the program under test's
  // installer) started.
  kWhileInstalling,
  // A second one: started as the program under test's restart prompt shows; the person answers
  // the prompt once it has ended.
  kAtThePrompt,
  // A first one, before the program under test: it runs to its restart prompt, where the person
  // ends it from the task manager.
  kEndedAtItsPromptBefore,
};

// The file the runner writes in the scenario's folder once a second updater (kWhileInstalling,
// kAtThePrompt) has ended, for a stand-in that stays up until then (StandIn::waitsFor).
inline constexpr char16_t kOtherUpdaterEnded[] = u"second_updater.ended";

struct OtherUpdater {
  OtherUpdaterStart start = OtherUpdaterStart::kNone;
  std::vector<std::u16string> arguments = {};  // "{dir}" expands as in file names
  std::u16string afterStartOf = u"";
  unsigned afterMs = 0;
};

// The person at the restart prompt. kNone: the prompt must not appear; if it does all the same,
// the person presses restart later, the choice that leaves the machine running.
enum class PromptChoice { kNone, kRestartLater, kRestartNow, kEnter };

// The product's files that a real setup program installs, as they were at the moment the program
// under test ended.
enum class Installation {
  kNotLookedAt,  // the scenario installs nothing of the kind
  kNothing,      // not one of them, not even in part
  kPartly,
  kComplete,  // every one, with all its bytes
};

// The restart prompt as the person saw it.
struct PromptSeen {
  bool shown = false;
  std::u16string caption;
  bool systemMenu = false;  // a system menu would bring the close, minimise and maximise boxes
  // The restart-now (IDOK), cancel (IDCANCEL) and restart-later (3) buttons, in that order.
  std::vector<std::u16string> buttonTexts;
  std::vector<bool> buttonsEnabled;

  bool operator==(const PromptSeen& other) const {
    return shown == other.shown && caption == other.caption && systemMenu == other.systemMenu &&
           buttonTexts == other.buttonTexts && buttonsEnabled == other.buttonsEnabled;
  }
};

struct Outcome {
  win::DWORD exitCode = 0;
  std::set<std::u16string> ran;   // stand-ins that were started
  std::set<std::u16string> done;  // stand-ins that had ended when the program under test ended
  // Debug trace lines, the folder written as "{dir}".
  std::vector<std::u16string> trace;
  // Error boxes the shell showed (under Wine, dismissed as a user would).
  int errorBoxes = 0;
  // The running programs still running when the program under test ended, those that were ended
  // without finishing on their own, and how many WM_CLOSE messages each received (none: left out).
  std::set<std::u16string> survived = {};
  std::set<std::u16string> terminated = {};
  std::map<std::u16string, int> closes = {};
  // Every WM_CLOSE came before any termination, and both before any stand-in started.
  bool inOrder = true;

  // The backup folder under the temporary folder afterwards, a line for each entry: its path from
  // "ZelquorBackup", a folder's ending in "\", then for a file ": copy" (the bytes of the data
  // folder's file there before the run), ": saved" (those a product saved as it exited, whole),
  // ": earlier" (those of the earlier backup's) or ": other",
  // with ", read-only" and ", hidden"; for a link ": link" (not followed).
  std::vector<std::u16string> backup = {};
  // What changed in the data folder ("changed: PATH", "gone: PATH", "new: PATH", and "saved: PATH"
  // for a file that holds, whole, what a product saved as it exited), and in the folder outside
  // that a planted link leads to.
  std::vector<std::u16string> dataChanges = {};
  std::vector<std::u16string> outsideChanges = {};
  // Titles of the visible top-level windows seen while the program under test ran (watched under
  // Wine with a screen of its own; the simulation shows none).
  std::set<std::u16string> windowsSeen = {};
  PromptSeen prompt = {};
  // Windows was asked to restart and took the request (under Wine: the session ended).
  bool restartAsked = false;
  Installation installed = Installation::kNotLookedAt;
  // Product windows that the person closed while the program under test ran (see
  // Scenario::quitsProductAfterMs).
  int productsQuit = 0;
  // Stand-ins that tried to move their own file aside while they ran, and could.
  std::set<std::u16string> movable = {};
  // The exit code of the second updater (Scenario::other), once it has ended.
  std::optional<win::DWORD> otherExitCode = std::nullopt;
  // Files of StandIn::replaces that a running program held as the stand-in started ("start:
  // NAME") or as it ended ("end: NAME").
  std::set<std::u16string> held = {};

  bool operator==(const Outcome& other) const {
    return exitCode == other.exitCode && installed == other.installed &&
           productsQuit == other.productsQuit && ran == other.ran && done == other.done &&
           trace == other.trace && errorBoxes == other.errorBoxes && survived == other.survived &&
           terminated == other.terminated && closes == other.closes && inOrder == other.inOrder &&
           backup == other.backup && dataChanges == other.dataChanges &&
           outsideChanges == other.outsideChanges && windowsSeen == other.windowsSeen &&
           prompt == other.prompt && restartAsked == other.restartAsked &&
           movable == other.movable && otherExitCode == other.otherExitCode && held == other.held;
  }
};

struct Scenario {
  const char* name;
  ProgramUnderTest program;
  std::vector<std::u16string> arguments;  // "{dir}" and "{fillN}" expand as in file names
  std::vector<StandIn> files;
  Outcome expected;  // "{setup}" and "{other setup}" in its trace expand as in file names
  // The program under test's file name, when not its own; "{fillN}" expands as in file names.
  std::u16string programFile = u"";
  // Programs already running when the program under test starts. They are not stand-ins of the
  // `ran` and `done` sets.
  std::vector<RunningProgram> running = {};
  // The user's data, laid out in its place when there is any.
  DataPlace dataPlace = DataPlace::kGiven;
  std::vector<DataEntry> data = {};
  // Files of an earlier backup, already in the backup folder.
  std::vector<DataEntry> earlierBackup = {};
  // A link planted at "ZelquorBackup" or at a path inside it ("ZelquorBackup\a\b"), leading to a
  // folder outside that holds one file; "" plants none.
  std::u16string backupLink = u"";
  // Under Wine, the run gets a screen of its own and its visible windows are watched.
  bool watchWindows = false;
  PromptChoice atPrompt = PromptChoice::kNone;
  // Where the 32-bit updater on 64-bit Windows must give another outcome: it cannot read the module
  // lists of 64-bit processes.
  std::optional<Outcome> expectedOnWow64 = std::nullopt;
  // Why the scenario runs only for real (the host's Wine, the emulated machine, the test kit),
  // never in the simulation, when it does: real setup programs need Windows Installer, which the
  // simulation does not have. 32-bit Windows runs them as their 32-bit set (setupX86.exe).
  const char* wineOnly = nullptr;
  // The product files (a payload of tests/e2e/setups) that the scenario's setup installs into
  // "C:\Program Files\Zelquor"; "" looks at no installation.
  std::u16string installs = u"";
  // The programs under test are a signed release's, which require the maker's signature of the
  // programs they run; the launcher beside them is the signed release's too.
  bool signedRelease = false;
  // a link on the way to the backup folder; and a file of the earlier backup (its path in
  // `earlierBackup`) that has a second name, "second name" in the folder outside.
  TempLink tempLink = TempLink::kNone;
  std::u16string secondNameOutside = u"";
  // A folder "<program under test>.local" beside it, holding a folder named after the Common
  // Controls' side-by-side assembly: a redirection of the library that the program must not follow.
  bool redirectionBeside = false;
  // The person quits the product's window (class ZelquorMainFrameClass) this long after a setup
  // program started it, as someone does who has seen the product and is done with it; 0: never.
  unsigned quitsProductAfterMs = 0;
  // The current folder the program under test is started in, a folder under the scenario's folder
  // (made empty), as when whatever starts the updater works elsewhere; "": the scenario's folder.
  std::u16string startedIn = u"";
  // Another updater beside the program under test.
  OtherUpdater other = {};
};

// What a product that saves as it exits (CloseAnswer::kSaves) writes, where, and for how long: as
// much as a user's settings file, in pieces a few at a time, so that one ended on the way leaves
// it cut short.
inline constexpr char16_t kSavedSettingsFile[] = u"settings.ini";
inline constexpr unsigned kSavedSettingsSize = 20003;
inline constexpr unsigned kSavingMs = 2000;

// The prompt as it is shipped: what every scenario that meets it must see.
PromptSeen ShippedPrompt();

const std::vector<Scenario>& AllScenarios();

// A scenario with the Windows it runs in: the parameter of the tests that run the table.
struct ScenarioIn {
  Windows windows;
  Scenario scenario;
};

// The scenarios that can run in these Windows.
std::vector<ScenarioIn> ScenariosIn(Windows windows);

// A link on the way to the backup folder or in it, which Wine makes none of (Windows makes them
// for an administrator).
bool NeedsDirectoryLinks(const Scenario& scenario);

// A program under test in a path longer than Windows' shell starts programs from, which only
// Wine's own loader starts.
bool StartsFromAPathTooLong(const Scenario& scenario);

// The scenarios that only the host's Wine runner runs for real in these Windows: those the test
// kit cannot run under Wine (see the two above).
std::vector<ScenarioIn> HostRunnerScenariosIn(Windows windows);

// The Windows that ZELQUOR_WINE_WINDOWS names ("win64", the default, "wow64" or "win32").
Windows WindowsFromEnvironment();

// Whether the scenario can run in these Windows: 32-bit Windows runs no 64-bit program, and a
// Wine-only scenario runs only on 64-bit Windows.
bool RunsIn(const Scenario& scenario, Windows windows);

// The outcome that must hold in these Windows.
Outcome ExpectedIn(const Scenario& scenario, Windows windows);

// The file name the program under test gets in `folder`.
std::u16string ProgramFileName(const Scenario& scenario, const std::u16string& folder);

// Expands "{setup}" and "{other setup}" to the setup program these Windows run and the other one.
std::u16string ExpandSetupNames(const std::u16string& text, Windows windows);

// Expands "{dir}" to `folder`, "{setup}" and "{other setup}" for these Windows, and then "{fillN}"
// as described for StandIn::name.
std::u16string ExpandPath(const std::u16string& text, const std::u16string& folder,
                          Windows windows = Windows::k64BitBuild);

// The file name a stand-in gets in `folder`.
std::u16string StandInFileName(const StandIn& standIn, const std::u16string& folder,
                               Windows windows);

// A short name for the Windows, as test names and the environment write it: "win64", "wow64",
// "win32".
const char* WindowsName(Windows windows);

void PrintTo(const Scenario& scenario, std::ostream* out);
void PrintTo(const ScenarioIn& scenario, std::ostream* out);
void PrintTo(const Outcome& outcome, std::ostream* out);
