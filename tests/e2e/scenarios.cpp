// The scenarios. Each names the world (files beside the program under test), the command line and
// the outcome that must hold both in the simulation and under Wine.
#include "tests/e2e/scenario.h"

#include <stdexcept>
#include <string>

namespace {

using Names = std::set<std::u16string>;

StandIn Ends(std::u16string name, win::DWORD code) {
  StandIn standIn;
  standIn.name = std::move(name);
  standIn.exitCode = code;
  return standIn;
}

StandIn Crashes(std::u16string name) {
  StandIn standIn = Ends(std::move(name), 0);
  standIn.crash = true;
  return standIn;
}

StandIn Lives(std::u16string name, win::DWORD code, unsigned sleepMs) {
  StandIn standIn = Ends(std::move(name), code);
  standIn.sleepMs = sleepMs;
  return standIn;
}

StandIn Starts(std::u16string name, win::DWORD code, std::vector<std::u16string> children) {
  StandIn standIn = Ends(std::move(name), code);
  standIn.children = std::move(children);
  return standIn;
}

StandIn WaitsFor(std::u16string name, win::DWORD code, std::vector<std::u16string> children) {
  StandIn standIn = Starts(std::move(name), code, std::move(children));
  standIn.waitChildren = true;
  return standIn;
}

StandIn NotAProgram(std::u16string name) {
  StandIn standIn;
  standIn.name = std::move(name);
  standIn.notAProgram = true;
  return standIn;
}

// The console build of the stand-in: Windows gives it a console host as its first child.
StandIn AsConsole(StandIn standIn) {
  standIn.console = true;
  return standIn;
}

// A setup program that reads its package, "product.msi", as it starts: by its own path, or by a
// path relative to its current folder. Without it, it ends with 1619, Windows Installer's code for
// a package that cannot be opened.
StandIn ReadsPackage(StandIn setup, bool byRelativePath) {
  setup.package = u"product.msi";
  setup.packageByRelativePath = byRelativePath;
  setup.codeWithoutPackage = 1619;
  return setup;
}

// The package beside the setup program: a file that is read, never run.
StandIn Package() { return NotAProgram(u"product.msi"); }

StandIn Launcher() {
  StandIn standIn;
  standIn.name = u"ZelquorInstaller.exe";
  standIn.isLauncher = true;
  return standIn;
}

// how a stand-in is signed, and whether it tries to move its file aside while it runs.
StandIn SignedBy(StandIn standIn, Signature signature) {
  standIn.signature = signature;
  return standIn;
}

StandIn TriesToMove(StandIn standIn) {
  standIn.triesToMove = true;
  return standIn;
}

// The programs under test are a signed release's.
Scenario Signed(Scenario scenario) {
  scenario.signedRelease = true;
  return scenario;
}

const Signature kByMaker = Signature::kMaker;

// The setup launcher runs the setup program for the Windows it runs in.
const std::u16string kSetupTrace = u"CPelmarinInstallerApp::RunInstaller: {dir}\\{setup}\n";

// A child the followed program leaves running lives long enough to be found after its parent ends.
constexpr unsigned kFound = 2000;
// A process nobody waits for is still running when the program under test ends.
constexpr unsigned kOutlives = 8000;
// How long a setup program that has handed over lives on: long enough for a child that ends at
// once to have ended.
constexpr unsigned kEngineGone = 3000;
// Longer than any limit a wait might wrongly be given (ten seconds, and the five that the wait
// after a termination has).
constexpr unsigned kLongInstallation = 12000;

using Closes = std::map<std::u16string, int>;

// A second updater starts this long after the first one's setup program has started, which stays
// up until the second has ended, however slow the machine.
constexpr unsigned kSecondUpdaterAfter = 1000;

// Programs already running when the updater starts.
RunningProgram WithWindow(std::u16string name, std::vector<std::u16string> libraries,
                          std::u16string windowClass, CloseAnswer onClose) {
  return {std::move(name), std::move(libraries), std::move(windowClass), onClose};
}

RunningProgram Windowless(std::u16string name, std::vector<std::u16string> libraries = {}) {
  return {std::move(name), std::move(libraries)};
}

// A 64-bit program, which runs only on 64-bit Windows.
RunningProgram As64Bit(RunningProgram running) {
  running.is64Bit = true;
  return running;
}

const std::u16string kMainFrame = u"ZelquorMainFrameClass";

// An update that stops the product, then runs an installer that ends with 5.
Outcome Installs(Names survived, Names terminated, Closes closes) {
  Outcome outcome{5, Names{u"setup.exe"}, Names{u"setup.exe"}, {}};
  outcome.survived = std::move(survived);
  outcome.terminated = std::move(terminated);
  outcome.closes = std::move(closes);
  return outcome;
}

Scenario StopsProduct(const char* name, std::vector<RunningProgram> running, Outcome expected) {
  return {name,
          ProgramUnderTest::kUpdater,
          {u"/install", u"{dir}\\setup.exe"},
          {Ends(u"setup.exe", 5)},
          std::move(expected),
          u"",
          std::move(running)};
}

// The product's main window, its thread doing as `thread` says.
RunningProgram ProductWhose(WindowThread thread) {
  RunningProgram product =
      WithWindow(u"Zelquor.exe", {u"ZelquorCore.dll"}, kMainFrame, CloseAnswer::kCloses);
  product.thread = thread;
  return product;
}

// An update whose installer ended with 0: the prompt as shipped, and whether the person's answer
// restarted Windows.
Outcome Prompted(Outcome outcome, bool restarted) {
  outcome.prompt = ShippedPrompt();
  outcome.restartAsked = restarted;
  return outcome;
}

Scenario AtPrompt(PromptChoice choice, Scenario scenario) {
  scenario.atPrompt = choice;
  return scenario;
}

const PromptChoice kLater = PromptChoice::kRestartLater;
const PromptChoice kNow = PromptChoice::kRestartNow;
const PromptChoice kEnter = PromptChoice::kEnter;

const ProgramUnderTest kUpdater = ProgramUnderTest::kUpdater;
const ProgramUnderTest kInstaller = ProgramUnderTest::kInstaller;

// The user's data: nested folders, blanks and Japanese names, an empty file, a read-only and a
// hidden file, an empty folder, and one file of 50 MB.
const std::vector<DataEntry> kUserData = {
    {u"notes.txt", "Zelquor notes\r\n"},
    {u"empty.txt", ""},
    {u"設定 ファイル\\ユーザー 辞書.dat", "辞書 data"},
    {u"profiles\\default\\history\\2024 01.log", "opened\nclosed\n"},
    {u"profiles\\default\\locked settings.cfg", "locked=1", 0, win::FILE_ATTRIBUTE_READONLY},
    {u"profiles\\hidden state.bin", "state", 0, win::FILE_ATTRIBUTE_HIDDEN},
    {u"cache\\large model.bin", "", 50u << 20},
    {u"empty folder\\"},
};

const std::vector<DataEntry> kSmallData = {
    {u"a.txt", "new alpha"},
    {u"sub\\b.txt", "beta"},
};

// The backup lines of an exact copy of `entries` (every folder on the way, every file with its
// attributes), together with `others`.
std::vector<std::u16string> CopiesOf(const std::vector<DataEntry>& entries,
                                     std::vector<std::u16string> others = {}) {
  std::set<std::u16string> lines(others.begin(), others.end());
  lines.insert(u"ZelquorBackup\\");
  for (const DataEntry& entry : entries) {
    for (std::size_t slash = entry.path.find(u'\\'); slash != std::u16string::npos;
         slash = entry.path.find(u'\\', slash + 1)) {
      lines.insert(u"ZelquorBackup\\" + entry.path.substr(0, slash + 1));
    }
    if (entry.path.back() == u'\\') continue;
    std::u16string line = u"ZelquorBackup\\" + entry.path + u": copy";
    if (entry.attributes & win::FILE_ATTRIBUTE_READONLY) line += u", read-only";
    if (entry.attributes & win::FILE_ATTRIBUTE_HIDDEN) line += u", hidden";
    lines.insert(line);
  }
  return {lines.begin(), lines.end()};
}

// The installer of the backup scenarios ends with 5 when, as it starts, it finds the backup
// complete, and with 6 when it does not.
StandIn ChecksBackup() {
  StandIn installer = Ends(u"setup.exe", 5);
  installer.codeWithoutBackup = 6;
  return installer;
}

Scenario Backup(const char* name, std::vector<std::u16string> arguments,
                std::vector<DataEntry> data) {
  Scenario scenario = {name,
                       kUpdater,
                       std::move(arguments),
                       {ChecksBackup()},
                       {5, Names{u"setup.exe"}, Names{u"setup.exe"}, {}}};
  scenario.expected.backup = CopiesOf(data);
  scenario.data = std::move(data);
  return scenario;
}

const std::vector<std::u16string> kInstallAndBackUpData = {u"/install", u"{dir}\\setup.exe",
                                                           u"/backupdir", u"{dir}\\data"};

// Real setup programs: Windows Installer packages, NSIS installers and bootstrappers made from
// tests/e2e/setups. Their payloads: "small" (the product, a program that lives until its window is
// closed) and "large" (the same and a file of 40 MiB).
const char kNeedsWindowsInstaller[] =
    "real setup programs need Windows Installer (msiexec), which the simulated Windows does not "
    "have";

StandIn Real(std::u16string name, std::u16string madeAs) {
  StandIn standIn;
  standIn.name = std::move(name);
  standIn.realSetup = std::move(madeAs);
  return standIn;
}

const Installation kComplete = Installation::kComplete;
const Installation kNothing = Installation::kNothing;

// The exit code the program under test ended with, and what was installed at that moment.
Outcome RealOutcome(win::DWORD code, Installation installed) {
  Outcome outcome;
  outcome.exitCode = code;
  outcome.installed = installed;
  return outcome;
}

Outcome WithErrorBox(Outcome outcome) {
  outcome.errorBoxes = 1;
  return outcome;
}

Scenario RealSetup(const char* name, std::vector<std::u16string> arguments,
                   std::vector<StandIn> files, std::u16string payload, Outcome expected) {
  Scenario scenario = {name, kUpdater, std::move(arguments), std::move(files), std::move(expected)};
  scenario.wineOnly = kNeedsWindowsInstaller;
  scenario.installs = std::move(payload);
  // The person answers a prompt that appears with restart later.
  scenario.atPrompt = scenario.expected.prompt.shown ? kLater : PromptChoice::kNone;
  return scenario;
}

// The updater with /install and a package or installer beside it.
Scenario InstallsWith(const char* name, std::u16string setup, std::u16string payload,
                      Outcome expected) {
  return RealSetup(name, {u"/install", u"{dir}\\" + setup}, {Real(setup, setup)},
                   std::move(payload), std::move(expected));
}

// The default road: the updater runs ZelquorInstaller, which runs this setup program as
// setupX64.exe; a bootstrapper finds its package beside it as product.msi.
Scenario OnTheRoad(const char* name, std::u16string setup, std::u16string package,
                   std::u16string payload, Outcome expected) {
  std::vector<StandIn> files = {Launcher(), Real(u"{setup}", std::move(setup))};
  if (!package.empty()) files.push_back(Real(u"product.msi", std::move(package)));
  expected.trace = {kSetupTrace};
  return RealSetup(name, {}, std::move(files), std::move(payload), std::move(expected));
}

}  // namespace

const std::vector<Scenario>& AllScenarios() {
  static const std::vector<Scenario> scenarios({
      // The updater passes its installer's exit code on; after a success it offers a restart.
      AtPrompt(kLater, {"updater_installer_succeeds",
                        kUpdater,
                        {u"/install", u"{dir}\\setup.exe"},
                        {Ends(u"setup.exe", 0)},
                        Prompted({0, Names{u"setup.exe"}, Names{u"setup.exe"}, {}}, false)}),
      AtPrompt(kNow, {"updater_restarts_windows_when_asked",
                      kUpdater,
                      {u"/install", u"{dir}\\setup.exe"},
                      {Ends(u"setup.exe", 0)},
                      Prompted({0, Names{u"setup.exe"}, Names{u"setup.exe"}, {}}, true)}),
      // Enter presses the default button: restart now.
      AtPrompt(kEnter, {"updater_restarts_windows_on_enter",
                        kUpdater,
                        {u"/install", u"{dir}\\setup.exe"},
                        {Ends(u"setup.exe", 0)},
                        Prompted({0, Names{u"setup.exe"}, Names{u"setup.exe"}, {}}, true)}),
      {"updater_installer_fails",
       kUpdater,
       {u"/install", u"{dir}\\setup.exe"},
       {Ends(u"setup.exe", 1603)},
       {1603, Names{u"setup.exe"}, Names{u"setup.exe"}, {}}},
      {"updater_installer_asks_restart",
       kUpdater,
       {u"-install", u"{dir}\\setup.exe"},
       {Ends(u"setup.exe", 3010)},
       {3010, Names{u"setup.exe"}, Names{u"setup.exe"}, {}}},
      {"updater_installer_crashes",
       kUpdater,
       {u"/install", u"{dir}\\setup.exe"},
       {Crashes(u"setup.exe")},
       {0xC0000005, Names{u"setup.exe"}, Names{u"setup.exe"}, {}}},
      {"updater_default_installer_beside_it",
       kUpdater,
       {},
       {Ends(u"ZelquorInstaller.exe", 7)},
       {7, Names{u"ZelquorInstaller.exe"}, Names{u"ZelquorInstaller.exe"}, {}}},
      {"updater_installer_path_with_blanks_and_japanese",
       kUpdater,
       {u"/install", u"{dir}\\新しい インストーラ.exe"},
       {Ends(u"新しい インストーラ.exe", 5)},
       {5, Names{u"新しい インストーラ.exe"}, Names{u"新しい インストーラ.exe"}, {}}},
      {"updater_installer_path_of_259_characters",
       kUpdater,
       {u"/install", u"{dir}\\{fill255}.exe"},
       {Ends(u"{fill255}.exe", 9)},
       {9, Names{u"{fill255}.exe"}, Names{u"{fill255}.exe"}, {}}},
      // Cut to 259 characters, the value would name the installer beside it.
      {"updater_rejects_a_value_of_260_characters",
       kUpdater,
       {u"/install", u"{dir}\\{fill255}.exeX"},
       {Ends(u"{fill255}.exe", 9)},
       {0, {}, {}, {}}},
      {"updater_in_a_path_too_long_for_its_buffer",
       kUpdater,
       {},
       {Ends(u"ZelquorInstaller.exe", 7)},
       {0, {}, {}, {}},
       u"{fill262}.exe"},
      {"updater_missing_installer",
       kUpdater,
       {u"/install", u"{dir}\\missing.exe"},
       {Ends(u"ZelquorInstaller.exe", 7)},
       {0, {}, {}, {}}},
      {"updater_installer_not_a_program",
       kUpdater,
       {u"/install", u"{dir}\\setup.exe"},
       {NotAProgram(u"setup.exe")},
       {0, {}, {}, {}, 1}},
      {"updater_rejects_a_switch_without_value",
       kUpdater,
       {u"/install"},
       {Ends(u"ZelquorInstaller.exe", 7)},
       {0, {}, {}, {}}},
      {"updater_rejects_an_unknown_switch",
       kUpdater,
       {u"/quiet"},
       {Ends(u"ZelquorInstaller.exe", 7)},
       {0, {}, {}, {}}},
      {"updater_does_not_follow_the_installers_child",
       kUpdater,
       {u"/install", u"{dir}\\setup.exe"},
       {Starts(u"setup.exe", 11, {u"child.exe"}), Lives(u"child.exe", 22, kOutlives)},
       {11, Names{u"setup.exe", u"child.exe"}, Names{u"setup.exe"}, {}}},

      // The setup launcher runs the setup for its Windows and passes the installation's code on.
      {"launcher_setup_code",
       kInstaller,
       {},
       {Ends(u"{setup}", 3010)},
       {3010, Names{u"{setup}"}, Names{u"{setup}"}, {kSetupTrace}}},
      {"launcher_follows_the_child",
       kInstaller,
       {},
       {Starts(u"{setup}", 1, {u"child.exe"}), Lives(u"child.exe", 1603, kFound)},
       {1603, Names{u"{setup}", u"child.exe"}, Names{u"{setup}", u"child.exe"}, {kSetupTrace}}},
      {"launcher_follows_only_the_first_child",
       kInstaller,
       {},
       {Starts(u"{setup}", 1, {u"first.exe", u"second.exe"}), Lives(u"first.exe", 11, kFound),
        Lives(u"second.exe", 22, kOutlives)},
       {11,
        Names{u"{setup}", u"first.exe", u"second.exe"},
        Names{u"{setup}", u"first.exe"},
        {kSetupTrace}}},
      {"launcher_follows_one_generation",
       kInstaller,
       {},
       {Starts(u"{setup}", 1, {u"child.exe"}),
        [] {
          StandIn child = Starts(u"child.exe", 12, {u"grandchild.exe"});
          child.sleepMs = kFound;
          return child;
        }(),
        Lives(u"grandchild.exe", 13, kOutlives)},
       {12,
        Names{u"{setup}", u"child.exe", u"grandchild.exe"},
        Names{u"{setup}", u"child.exe"},
        {kSetupTrace}}},
      {"launcher_child_ended_first",
       kInstaller,
       {},
       {WaitsFor(u"{setup}", 6, {u"child.exe"}), Ends(u"child.exe", 4)},
       {6, Names{u"{setup}", u"child.exe"}, Names{u"{setup}", u"child.exe"}, {kSetupTrace}}},
      {"launcher_without_fallback_to_the_other_setup",
       kInstaller,
       {},
       {Ends(u"{other setup}", 0)},
       {1603, {}, {}, {}}},
      {"launcher_setup_not_a_program",
       kInstaller,
       {},
       {NotAProgram(u"{setup}")},
       {1603, {}, {}, {kSetupTrace}, 1}},
      // A path that does not fit the 260-character buffer is not read as a cut one.
      {"launcher_in_a_path_too_long_for_its_buffer",
       kInstaller,
       {},
       {Ends(u"{setup}", 5)},
       {0, {}, {}, {}},
       u"{fill262}.exe"},
      {"launcher_ignores_its_arguments",
       kInstaller,
       {u"/install", u"setupX86.exe"},
       {Ends(u"{setup}", 2), Ends(u"{other setup}", 3)},
       {2, Names{u"{setup}"}, Names{u"{setup}"}, {kSetupTrace}}},

      // The whole default road: updater, launcher, setup program, its child.
      {"road_child_code_reaches_the_updater",
       kUpdater,
       {},
       {Launcher(), Starts(u"{setup}", 1, {u"child.exe"}), Lives(u"child.exe", 1603, kFound)},
       {1603, Names{u"{setup}", u"child.exe"}, Names{u"{setup}", u"child.exe"}, {kSetupTrace}}},
      AtPrompt(
          kNow,
          {"road_success",
           kUpdater,
           {},
           {Launcher(), Starts(u"{setup}", 1, {u"child.exe"}), Lives(u"child.exe", 0, kFound)},
           Prompted(
               {0, Names{u"{setup}", u"child.exe"}, Names{u"{setup}", u"child.exe"}, {kSetupTrace}},
               true)}),

      // a signed release runs only programs of its own signer (the maker), held from the
      // check to their end: a program of the user's cannot even move them aside while they run.
      // The whole road, the launcher and the setup program signed by the maker:
      Signed({"signed_road_runs_the_makers_programs",
              kUpdater,
              {},
              {SignedBy(Launcher(), kByMaker),
               TriesToMove(SignedBy(Starts(u"{setup}", 1, {u"child.exe"}), kByMaker)),
               Lives(u"child.exe", 1603, kFound)},
              {1603,
               Names{u"{setup}", u"child.exe"},
               Names{u"{setup}", u"child.exe"},
               {kSetupTrace}}}),
      AtPrompt(kLater,
               Signed({"signed_updater_runs_the_makers_installer",
                       kUpdater,
                       {u"/install", u"{dir}\\setup.exe"},
                       {TriesToMove(SignedBy(Ends(u"setup.exe", 0), kByMaker))},
                       Prompted({0, Names{u"setup.exe"}, Names{u"setup.exe"}, {}}, false)})),
      // An installer of another signer, of none, changed after signing, or bearing the maker's
      // name from a root that no one trusts, counts as one that cannot be started: 0, no prompt.
      Signed({"signed_updater_refuses_an_installer_of_another_signer",
              kUpdater,
              {u"/install", u"{dir}\\setup.exe"},
              {SignedBy(Ends(u"setup.exe", 0), Signature::kOtherSigner)},
              {0, {}, {}, {}}}),
      Signed({"signed_updater_refuses_an_unsigned_installer",
              kUpdater,
              {u"/install", u"{dir}\\setup.exe"},
              {Ends(u"setup.exe", 0)},
              {0, {}, {}, {}}}),
      Signed({"signed_updater_refuses_a_changed_installer",
              kUpdater,
              {u"/install", u"{dir}\\setup.exe"},
              {SignedBy(Ends(u"setup.exe", 0), Signature::kTampered)},
              {0, {}, {}, {}}}),
      Signed({"signed_updater_refuses_the_makers_name_from_an_untrusted_root",
              kUpdater,
              {u"/install", u"{dir}\\setup.exe"},
              {SignedBy(Ends(u"setup.exe", 0), Signature::kUntrusted)},
              {0, {}, {}, {}}}),
      // The default installer too: an unsigned ZelquorInstaller.exe is not run.
      Signed({"signed_updater_refuses_an_unsigned_launcher",
              kUpdater,
              {},
              {Launcher(), SignedBy(Ends(u"{setup}", 0), kByMaker)},
              {0, {}, {}, {}}}),
      Signed({"signed_launcher_runs_the_makers_setup",
              kInstaller,
              {},
              {TriesToMove(SignedBy(Ends(u"{setup}", 3010), kByMaker))},
              {3010, Names{u"{setup}"}, Names{u"{setup}"}, {kSetupTrace}}}),
      // The launcher writes its trace line, then refuses: 1603.
      Signed({"signed_launcher_refuses_a_setup_of_another_signer",
              kInstaller,
              {},
              {SignedBy(Ends(u"{setup}", 0), Signature::kOtherSigner)},
              {1603, {}, {}, {kSetupTrace}}}),
      Signed({"signed_launcher_refuses_an_unsigned_setup",
              kInstaller,
              {},
              {Ends(u"{setup}", 0)},
              {1603, {}, {}, {kSetupTrace}}}),
      // A ".local" redirection of the Common Controls beside a program: the updater ends at once
      // with 0, the launcher with 1603, neither having run anything.
      [] {
        Scenario scenario = {"updater_refuses_a_redirection_of_its_common_controls",
                             kUpdater,
                             {u"/install", u"{dir}\\setup.exe"},
                             {Ends(u"setup.exe", 0)},
                             {0, {}, {}, {}}};
        scenario.redirectionBeside = true;
        return scenario;
      }(),
      [] {
        Scenario scenario = {"launcher_refuses_a_redirection_of_its_common_controls",
                             kInstaller,
                             {},
                             {Ends(u"{setup}", 0)},
                             {1603, {}, {}, {}}};
        scenario.redirectionBeside = true;
        return scenario;
      }(),
      // An unsigned build checks nothing and holds nothing, as before: it runs an unsigned
      // installer, whose file a program of the user's could move aside while it runs.
      [] {
        Scenario scenario = {"unsigned_build_runs_what_it_is_given",
                             kUpdater,
                             {u"/install", u"{dir}\\setup.exe"},
                             {TriesToMove(Ends(u"setup.exe", 5))},
                             {5, Names{u"setup.exe"}, Names{u"setup.exe"}, {}}};
        scenario.expected.movable = Names{u"setup.exe"};
        return scenario;
      }(),

      // The updater stops the running product before it installs: its main windows are asked to
      // close, then every process holding a module whose name contains "Zelquor" (letter case
      // counting) is ended, except another copy of the updater itself.
      StopsProduct(
          "stop_main_window_closes",
          {WithWindow(u"Zelquor.exe", {u"ZelquorCore.dll"}, kMainFrame, CloseAnswer::kCloses)},
          Installs({}, {}, Closes{{u"Zelquor.exe", 1}})),
      StopsProduct(
          "stop_main_window_ignores_close_then_terminated",
          {WithWindow(u"Zelquor.exe", {u"ZelquorCore.dll"}, kMainFrame, CloseAnswer::kIgnores)},
          Installs({}, Names{u"Zelquor.exe"}, Closes{{u"Zelquor.exe", 3}})),
      // Its window closes, but its program keeps running: the updater gives it 5 seconds to end on
      // its own, then ends it, and the update goes on.
      StopsProduct(
          "stop_main_window_closes_slowly_then_terminated",
          {WithWindow(u"Zelquor.exe", {u"ZelquorCore.dll"}, kMainFrame, CloseAnswer::kLingers)},
          Installs({}, Names{u"Zelquor.exe"}, Closes{{u"Zelquor.exe", 1}})),
      StopsProduct("stop_host_of_a_product_library",
                   {Windowless(u"host.exe", {u"ZelquorCore.dll"})},
                   Installs({}, Names{u"host.exe"}, {})),
      // Found by FindWindowW, which ignores letter case, so three passes; but never sent WM_CLOSE.
      StopsProduct("stop_lower_case_names_survive",
                   {WithWindow(u"zelquor_tool.exe", {u"zelquorcore.dll"}, u"zelquorMainFrameClass",
                               CloseAnswer::kCloses)},
                   Installs(Names{u"zelquor_tool.exe"}, {}, {})),
      StopsProduct("stop_another_copy_of_the_updater_survives",
                   {Windowless(u"old\\ZelquorUpdater.exe")},
                   Installs(Names{u"old\\ZelquorUpdater.exe"}, {}, {})),
      StopsProduct("stop_unrelated_program_survives",
                   {WithWindow(u"viewer.exe", {u"viewercore.dll"}, u"ViewerMainFrameClass",
                               CloseAnswer::kCloses)},
                   Installs(Names{u"viewer.exe"}, {}, {})),
      StopsProduct("stop_running_installer_terminated", {Windowless(u"ZelquorInstaller.exe")},
                   Installs({}, Names{u"ZelquorInstaller.exe"}, {})),
      // 64-bit programs. The 32-bit updater on 64-bit Windows cannot read their module lists: it
      // judges each by its executable's name, so a product executable is ended, and a program that
      // has only loaded a product library survives. The 64-bit build reads both lists. WM_CLOSE
      // reaches a window whatever its program's bitness.
      StopsProduct(
          "stop_64_bit_product_ended_by_its_name",
          {As64Bit(
               WithWindow(u"Zelquor.exe", {u"ZelquorCore.dll"}, kMainFrame, CloseAnswer::kIgnores)),
           As64Bit(Windowless(u"ZelquorAgent.exe"))},
          Installs({}, Names{u"Zelquor.exe", u"ZelquorAgent.exe"}, Closes{{u"Zelquor.exe", 3}})),
      [] {
        // Each loads the library of its own bitness, from its own folder.
        Scenario scenario =
            StopsProduct("stop_64_bit_host_of_a_product_library",
                         {As64Bit(Windowless(u"x64\\host.exe", {u"ZelquorCore.dll"})),
                          Windowless(u"host.exe", {u"ZelquorCore.dll"})},
                         Installs({}, Names{u"x64\\host.exe", u"host.exe"}, {}));
        scenario.expectedOnWow64 = Installs(Names{u"x64\\host.exe"}, Names{u"host.exe"}, {});
        return scenario;
      }(),
      // All at once: every close comes before any termination, and both before the installer.
      StopsProduct(
          "stop_everything_in_order",
          {WithWindow(u"Zelquor.exe", {u"ZelquorCore.dll"}, kMainFrame, CloseAnswer::kCloses),
           WithWindow(u"ZelquorViewer.exe", {}, kMainFrame, CloseAnswer::kIgnores),
           WithWindow(u"tray.exe", {u"ZelquorCore.dll"}, u"AfxZelquorMainFrameClass:0",
                      CloseAnswer::kLingers),
           Windowless(u"host.exe", {u"ZelquorCore.dll"}), Windowless(u"ZelquorInstaller.exe"),
           Windowless(u"old\\ZelquorUpdater.exe"),
           WithWindow(u"viewer.exe", {}, u"ViewerMainFrameClass", CloseAnswer::kIgnores)},
          Installs(Names{u"old\\ZelquorUpdater.exe", u"viewer.exe"},
                   Names{u"ZelquorViewer.exe", u"tray.exe", u"host.exe", u"ZelquorInstaller.exe"},
                   Closes{{u"Zelquor.exe", 1}, {u"ZelquorViewer.exe", 3}, {u"tray.exe", 1}})),

      // A product that saves the user's settings in its exit path, after its window has closed, is
      // left to finish: its file is whole, and so is the backup made right after.
      [] {
        Scenario scenario = Backup("stop_product_saves_as_it_exits", kInstallAndBackUpData,
                                   {{kSavedSettingsFile, "old settings\r\n"}});
        scenario.running = {
            WithWindow(u"Zelquor.exe", {u"ZelquorCore.dll"}, kMainFrame, CloseAnswer::kSaves)};
        scenario.expected.closes = Closes{{u"Zelquor.exe", 1}};
        scenario.expected.backup = {u"ZelquorBackup\\", u"ZelquorBackup\\settings.ini: saved"};
        scenario.expected.dataChanges = {u"saved: settings.ini"};
        return scenario;
      }(),

      // The product that starts the update itself, and what its window's thread does meanwhile.
      // Waiting for the updater while it retrieves its messages, it handles WM_CLOSE, closes and
      // ends with its own code: nothing is waited for. Waiting on its window's thread, or stalled
      // there, before WM_CLOSE or inside it, it is given up after Windows' hung-window time and
      // ended after the bounded wait, and the update goes on.
      StopsProduct("caller_waits_pumping", {ProductWhose(WindowThread::kWaitsPumping)},
                   Installs({}, {}, Closes{{u"Zelquor.exe", 1}})),
      StopsProduct("caller_waits_on_its_window_thread", {ProductWhose(WindowThread::kWaitsBlocked)},
                   Installs({}, Names{u"Zelquor.exe"}, {})),
      StopsProduct("caller_window_thread_stalls", {ProductWhose(WindowThread::kStalls)},
                   Installs({}, Names{u"Zelquor.exe"}, {})),
      StopsProduct("caller_stalls_inside_close", {ProductWhose(WindowThread::kStallsInClose)},
                   Installs({}, Names{u"Zelquor.exe"}, Closes{{u"Zelquor.exe", 1}})),
      // A "Save changes?" box inside WM_CLOSE: the update waits for the person's answer, and the
      // product closes on its own.
      StopsProduct("caller_asks_to_save_inside_close", {ProductWhose(WindowThread::kAsksInClose)},
                   Installs({}, {}, Closes{{u"Zelquor.exe", 1}})),
      // An agent that holds the product's library restarts Zelquor.exe the moment it ends: the
      // passes end the agent and every Zelquor.exe it started, so the setup program can replace
      // the product's files as it starts and still as it ends.
      [] {
        RunningProgram agent = Windowless(u"ZelquorAgent.exe", {u"ZelquorCore.dll"});
        agent.watches = u"Zelquor.exe";
        agent.watchedLibraries = {u"ZelquorCore.dll"};
        Scenario scenario = StopsProduct("caller_agent_restarts_the_product", {agent},
                                         Installs({}, Names{u"ZelquorAgent.exe"}, {}));
        scenario.files[0].sleepMs = 1000;
        scenario.files[0].replaces = {u"Zelquor.exe", u"ZelquorCore.dll"};
        return scenario;
      }(),

      // One update at a time: a second updater started while one runs, its installation or its
      // restart prompt, does nothing and ends with 1618 (its own installer never starts); one
      // started after an updater that was ended on its way runs.
      [] {
        StandIn setup = Ends(u"{setup}", 1603);
        setup.waitsFor = kOtherUpdaterEnded;
        Scenario scenario = {"one_update_a_second_updater_during_the_installation",
                             kUpdater,
                             {},
                             {Launcher(), setup, Ends(u"second.exe", 5)},
                             {1603, Names{u"{setup}"}, Names{u"{setup}"}, {kSetupTrace}}};
        scenario.other = {OtherUpdaterStart::kWhileInstalling,
                          {u"/install", u"{dir}\\second.exe"},
                          u"{setup}",
                          kSecondUpdaterAfter};
        scenario.expected.otherExitCode = 1618;
        return scenario;
      }(),
      [] {
        Scenario scenario =
            AtPrompt(kNow, {"one_update_a_second_updater_while_the_prompt_is_open",
                            kUpdater,
                            {u"/install", u"{dir}\\setup.exe"},
                            {Ends(u"setup.exe", 0), Lives(u"second.exe", 5, kLongInstallation)},
                            Prompted({0, Names{u"setup.exe"}, Names{u"setup.exe"}, {}}, true)});
        scenario.other = {OtherUpdaterStart::kAtThePrompt, {u"/install", u"{dir}\\second.exe"}};
        scenario.expected.otherExitCode = 1618;
        return scenario;
      }(),
      [] {
        Scenario scenario = {
            "one_update_after_an_updater_ended_at_its_prompt",
            kUpdater,
            {u"/install", u"{dir}\\setup.exe"},
            {Ends(u"earlier.exe", 0), Ends(u"setup.exe", 5)},
            {5, Names{u"earlier.exe", u"setup.exe"}, Names{u"earlier.exe", u"setup.exe"}, {}}};
        scenario.other = {OtherUpdaterStart::kEndedAtItsPromptBefore,
                          {u"/install", u"{dir}\\earlier.exe"}};
        return scenario;
      }(),

      // The updater copies the data folder into "ZelquorBackup" under the temporary folder before
      // the installer starts: byte for byte, attributes kept, the source untouched.
      Backup("backup_copies_the_data_folder_exactly", kInstallAndBackUpData, kUserData),
      Backup("backup_of_a_folder_given_with_a_trailing_backslash",
             {u"/install", u"{dir}\\setup.exe", u"/backupdir", u"{dir}\\data\\"}, kSmallData),
      [] {
        Scenario scenario = Backup("backup_of_the_default_data_folder",
                                   {u"-install", u"{dir}\\setup.exe"}, kSmallData);
        scenario.dataPlace = DataPlace::kDefault;
        return scenario;
      }(),
      // Files of an earlier backup that the data also has are replaced without asking; the others
      // stay.
      [] {
        Scenario scenario =
            Backup("backup_over_an_earlier_backup", kInstallAndBackUpData, kSmallData);
        scenario.earlierBackup = {
            {u"a.txt", "old alpha"}, {u"sub\\old.txt", "kept"}, {u"older\\c.txt", "kept too"}};
        scenario.expected.backup = CopiesOf(
            kSmallData, {u"ZelquorBackup\\sub\\old.txt: earlier", u"ZelquorBackup\\older\\",
                         u"ZelquorBackup\\older\\c.txt: earlier"});
        return scenario;
      }(),
      [] {
        Scenario scenario = Backup("backup_of_a_missing_data_folder", kInstallAndBackUpData, {});
        scenario.files = {Ends(u"setup.exe", 5)};
        scenario.expected.backup = {};
        return scenario;
      }(),
      // A link planted in the backup folder stops the backup; the installer runs all the same.
      [] {
        Scenario scenario = Backup("backup_refused_when_the_backup_folder_is_a_link",
                                   kInstallAndBackUpData, kSmallData);
        scenario.backupLink = u"ZelquorBackup";
        scenario.expected.exitCode = 6;
        scenario.expected.backup = {u"ZelquorBackup: link"};
        return scenario;
      }(),
      [] {
        Scenario scenario = Backup("backup_refused_for_a_link_inside_the_backup_folder",
                                   kInstallAndBackUpData, kSmallData);
        scenario.earlierBackup = {{u"a\\old.txt", "kept"}};
        scenario.backupLink = u"ZelquorBackup\\a\\b";
        scenario.expected.exitCode = 6;
        scenario.expected.backup = {u"ZelquorBackup\\", u"ZelquorBackup\\a\\",
                                    u"ZelquorBackup\\a\\b: link",
                                    u"ZelquorBackup\\a\\old.txt: earlier"};
        return scenario;
      }(),
      // a link on the way to the backup folder, and a file of two names in it, stop the
      // backup; the installer runs all the same.
      [] {
        Scenario scenario = Backup("backup_refused_when_the_temporary_folder_is_a_link",
                                   kInstallAndBackUpData, kSmallData);
        scenario.tempLink = TempLink::kTempFolder;
        scenario.expected.exitCode = 6;
        scenario.expected.backup = {};
        return scenario;
      }(),
      [] {
        Scenario scenario =
            Backup("backup_refused_when_a_folder_above_the_temporary_folder_is_a_link",
                   kInstallAndBackUpData, kSmallData);
        scenario.tempLink = TempLink::kFolderAbove;
        scenario.expected.exitCode = 6;
        scenario.expected.backup = {};
        return scenario;
      }(),
      [] {
        Scenario scenario = Backup("backup_refused_for_a_file_of_two_names_in_the_earlier_backup",
                                   kInstallAndBackUpData, kSmallData);
        scenario.earlierBackup = {{u"a.txt", "old alpha"}};
        scenario.secondNameOutside = u"a.txt";
        scenario.expected.exitCode = 6;
        scenario.expected.backup = {u"ZelquorBackup\\", u"ZelquorBackup\\a.txt: earlier"};
        return scenario;
      }(),

      // No progress window, question or error box: watched on a screen, over an earlier backup
      // whose file the copy replaces.
      [] {
        Scenario scenario = Backup("backup_shows_no_window", kInstallAndBackUpData, kUserData);
        scenario.earlierBackup = {{u"notes.txt", "old notes"}};
        scenario.watchWindows = true;
        return scenario;
      }(),

      // Windows' own helpers among the setup program's children are not the installation. Windows 8
      // and later and Wine give a console program a console host as its first child, which may
      // still be running when the setup program ends; a crashed program gets the error reporting
      // (WerFault.exe; under Wine, its debugger) as a child.
      {"road_console_setup_fails",
       kUpdater,
       {},
       {Launcher(), AsConsole(Ends(u"{setup}", 1603))},
       {1603, Names{u"{setup}"}, Names{u"{setup}"}, {kSetupTrace}}},
      {"launcher_console_setup_hands_over_to_an_installer_that_fails",
       kInstaller,
       {},
       {AsConsole(Starts(u"{setup}", 0, {u"engine.exe"})), Lives(u"engine.exe", 1603, kFound)},
       {1603, Names{u"{setup}", u"engine.exe"}, Names{u"{setup}", u"engine.exe"}, {kSetupTrace}}},
      {"launcher_setup_crashes",
       kInstaller,
       {},
       {Crashes(u"{setup}")},
       {0xC0000005, Names{u"{setup}"}, Names{u"{setup}"}, {kSetupTrace}}},
      // An installer that the setup program hands over to and that fails at once (1619: the package
      // cannot be opened) has ended by the time the launcher looks, a moment after the setup
      // program ends: the setup program's own 0 stands, and the updater would offer the restart.
      // Pinned so that the guide for setup programs stays true.
      [] {
        StandIn setup = Starts(u"{setup}", 0, {u"engine.exe"});
        setup.sleepMs = kEngineGone;
        return Scenario{
            "launcher_installer_fails_at_once_after_the_hand_over",
            kInstaller,
            {},
            {setup, Ends(u"engine.exe", 1619)},
            {0, Names{u"{setup}", u"engine.exe"}, Names{u"{setup}", u"engine.exe"}, {kSetupTrace}}};
      }(),
      // A product that the setup program starts at its end is the child followed: the update ends
      // with the product's code once it has ended, here 42, and shows no prompt.
      {"road_setup_starts_the_product_at_its_end",
       kUpdater,
       {},
       {Launcher(), Starts(u"{setup}", 0, {u"Zelquor.exe"}), Lives(u"Zelquor.exe", 42, kFound)},
       {42, Names{u"{setup}", u"Zelquor.exe"}, Names{u"{setup}", u"Zelquor.exe"}, {kSetupTrace}}},
      // The updater started in another current folder than its own, as whatever starts it may be:
      // the setup program inherits that folder. One that finds its package by its own path
      // installs; one that names it by a relative path does not find it.
      [] {
        Scenario scenario = AtPrompt(
            kLater, {"road_started_elsewhere_setup_finds_its_package_by_its_own_path",
                     kUpdater,
                     {},
                     {Launcher(), ReadsPackage(Ends(u"{setup}", 0), false), Package()},
                     Prompted({0, Names{u"{setup}"}, Names{u"{setup}"}, {kSetupTrace}}, false)});
        scenario.startedIn = u"elsewhere";
        return scenario;
      }(),
      [] {
        Scenario scenario = {"road_started_elsewhere_setup_misses_a_package_named_relatively",
                             kUpdater,
                             {},
                             {Launcher(), ReadsPackage(Ends(u"{setup}", 0), true), Package()},
                             {1619, Names{u"{setup}"}, Names{u"{setup}"}, {kSetupTrace}}};
        scenario.startedIn = u"elsewhere";
        return scenario;
      }(),
      // The same setup program started in its own folder finds its package by either path.
      AtPrompt(kLater, {"road_setup_in_its_own_folder_finds_a_package_named_relatively",
                        kUpdater,
                        {},
                        {Launcher(), ReadsPackage(Ends(u"{setup}", 0), true), Package()},
                        Prompted({0, Names{u"{setup}"}, Names{u"{setup}"}, {kSetupTrace}}, false)}),

      // An installation that runs longer than ten seconds: neither the updater's wait for the
      // launcher nor the launcher's for the setup program's child gives up on it.
      {"road_installation_longer_than_ten_seconds",
       kUpdater,
       {},
       {Launcher(), Starts(u"{setup}", 1, {u"child.exe"}),
        Lives(u"child.exe", 3010, kLongInstallation)},
       {3010, Names{u"{setup}", u"child.exe"}, Names{u"{setup}", u"child.exe"}, {kSetupTrace}}},
      // Real setup programs, only under Wine. With /install the shell opens a package with
      // msiexec and its full interface, and the updater passes msiexec's code on.
      InstallsWith("real_setup_package_installs", u"installs.msi", u"small",
                   Prompted(RealOutcome(0, kComplete), false)),
      InstallsWith("real_setup_package_with_a_large_file", u"large.msi", u"large",
                   Prompted(RealOutcome(0, kComplete), false)),
      // Windows Installer's own error box waits for the person, who presses OK.
      InstallsWith("real_setup_package_launch_condition_false", u"launch_condition.msi", u"small",
                   WithErrorBox(RealOutcome(1603, kNothing))),
      // Rolled back: the files it had copied are gone by the time the updater ends.
      InstallsWith("real_setup_package_fails_in_a_deferred_custom_action", u"fails.msi", u"small",
                   RealOutcome(1603, kNothing)),
      InstallsWith("real_setup_package_takes_more_than_ten_seconds", u"slow.msi", u"small",
                   Prompted(RealOutcome(0, kComplete), false)),
      // Installed, and Windows must restart: 3010 is passed on, and only 0 brings the prompt.
      InstallsWith("real_setup_package_asks_for_a_restart", u"restart.msi", u"small",
                   RealOutcome(3010, kComplete)),
      InstallsWith("real_setup_nsis_installer_installs", u"installer.exe", u"small",
                   Prompted(RealOutcome(0, kComplete), false)),
      InstallsWith("real_setup_nsis_installer_fails", u"installer_fails.exe", u"small",
                   RealOutcome(1603, kNothing)),

      // The default road with real setup programs as setupX64.exe. An installer that does the
      // whole installation itself:
      OnTheRoad("real_setup_road_nsis_installer_installs", u"installer.exe", u"", u"small",
                Prompted(RealOutcome(0, kComplete), false)),
      // In a signed release, a real installer signed by the maker runs while the launcher holds
      // it open: an NSIS installer reads its own file (its payload) beside the launcher's hold.
      [] {
        Scenario scenario =
            OnTheRoad("real_setup_signed_road_nsis_installer_installs", u"installer.exe", u"",
                      u"small", Prompted(RealOutcome(0, kComplete), false));
        scenario.signedRelease = true;
        for (StandIn& file : scenario.files) file.signature = Signature::kMaker;
        return scenario;
      }(),
      OnTheRoad("real_setup_road_nsis_installer_fails", u"installer_fails.exe", u"", u"small",
                RealOutcome(1603, kNothing)),
      // A bootstrapper that hands the package to msiexec and ends at once: the launcher follows
      // msiexec, its one child, to the end of the installation and passes its code on.
      OnTheRoad("real_setup_road_hands_over", u"hands_over.exe", u"large.msi", u"large",
                Prompted(RealOutcome(0, kComplete), false)),
      OnTheRoad("real_setup_road_hands_over_in_c", u"hands_over_in_c.exe", u"fails.msi", u"small",
                RealOutcome(1603, kNothing)),
      // A bootstrapper that waits for msiexec: its own code is what counts.
      OnTheRoad("real_setup_road_waits_and_passes_the_code", u"waits_and_passes_the_code.exe",
                u"fails.msi", u"small", RealOutcome(1603, kNothing)),
      OnTheRoad("real_setup_road_waits_without_passing_the_code",
                u"waits_without_passing_the_code.exe", u"fails.msi", u"small",
                Prompted(RealOutcome(0, kNothing), false)),
      // Outcomes that are wrong by design of the launcher's rule (the first child in snapshot
      // order, one generation), pinned so that the guide for setup programs stays true. A helper
      // started before msiexec is the child followed: its 0 is reported, and the prompt shown,
      // for an installation that failed.
      [] {
        Scenario scenario =
            OnTheRoad("real_setup_road_starts_a_helper_first", u"starts_a_helper_first.exe",
                      u"fails.msi", u"small", Prompted(RealOutcome(0, kNothing), false));
        // The helper stays up until Windows Installer is done, so that what is installed when
        // the update ends does not depend on how fast the machine is.
        StandIn helper = Ends(u"helper.exe", 0);
        helper.outlivesSiblings = true;
        scenario.files.push_back(helper);
        scenario.expected.ran = scenario.expected.done = Names{u"helper.exe"};
        return scenario;
      }(),
      // The product started at the end is the child left running: the update waits until the
      // person quits the product, and reports the product's code (42, its own), without a prompt.
      [] {
        Scenario scenario =
            OnTheRoad("real_setup_road_starts_the_product", u"starts_the_product.exe",
                      u"installs.msi", u"small", RealOutcome(42, kComplete));
        scenario.quitsProductAfterMs = 5000;
        scenario.expected.productsQuit = 1;
        return scenario;
      }(),
      // The second stage is followed, msiexec (its child) is not: the update ends with 0 and the
      // prompt while Windows Installer is still at work.
      OnTheRoad("real_setup_road_two_stages", u"two_stages.exe", u"slow.msi", u"small",
                Prompted(RealOutcome(0, kNothing), false)),
      // A restart request: passed on as 3010 it brings no prompt; turned into 0 by a bootstrapper
      // that suppressed Windows Installer's own restart, the updater asks the person.
      OnTheRoad("real_setup_road_passes_a_restart_request_on", u"waits_and_passes_the_code.exe",
                u"restart.msi", u"small", RealOutcome(3010, kComplete)),
      OnTheRoad("real_setup_road_suppresses_the_restart", u"suppresses_the_restart.exe",
                u"restart.msi", u"small", Prompted(RealOutcome(0, kComplete), false)),
  });
  return scenarios;
}
