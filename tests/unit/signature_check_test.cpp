// a signed release runs only programs of its own signer, held from the check to their end; an
// unsigned build looks at nothing.
#include "common/signature_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup_launcher/installer_app.h"
#include "tests/fake/command_line_quote.h"
#include "tests/fake/program_run.h"
#include "tests/fake/test_text.h"
#include "tests/fake/updater_resources.h"
#include "updater/updater_app.h"

namespace {

// Subjects as certificates encode them; only their bytes matter here.
const std::vector<win::BYTE> kMaker = {0x30, 0x0d, 0x31, 0x0b, 0x30, 0x09, 0x06, 0x03,
                                       0x55, 0x04, 0x03, 0x0c, 0x02, 'Z',  'q'};
const std::vector<win::BYTE> kOther = {0x30, 0x0d, 0x31, 0x0b, 0x30, 0x09, 0x06, 0x03,
                                       0x55, 0x04, 0x03, 0x0c, 0x02, 'X',  'y'};
const SignerName kMakersRelease = {kMaker.data(), static_cast<win::DWORD>(kMaker.size())};

const std::u16string kFolder = u"C:\\Users\\aki\\Downloads\\Zelquor 1.1.4\\";
const std::u16string kUpdater = kFolder + u"ZelquorUpdater.exe";
const std::u16string kInstaller = kFolder + u"ZelquorInstaller.exe";
const std::u16string kSetup = kFolder + u"setupX64.exe";

SimSignature Signed(const std::vector<win::BYTE>& subject, SimTrust trust = SimTrust::kValid) {
  return {trust, subject};
}

SimProgram Ends(win::DWORD code) {
  SimProgram program;
  program.exitCode = code;
  return program;
}

// A world with one program file beside the program under test.
struct World {
  SimulatedWindows os{kUpdater, u"x"};
  explicit World(const SimSignature& signature) {
    os.AddProgram(kInstaller, Ends(5));
    os.SetSignature(kInstaller, signature);
  }
  bool Check(const SignerName& signer = kMakersRelease) {
    const CheckedProgram program(os, kInstaller.c_str(), signer);
    held = os.OpenHandleCount();
    return program.MayRun();
  }
  std::size_t held = 0;  // handles open while the checked program lived
};

TEST(CheckedProgram, UnsignedBuildLooksAtNothing) {
  World world(SimSignature{});
  EXPECT_TRUE(world.Check(SignerName{}));
  EXPECT_TRUE(world.os.Calls().empty());
  EXPECT_EQ(world.held, 0u);
}

TEST(CheckedProgram, RunsAProgramOfTheReleasesSigner) {
  World world(Signed(kMaker));
  EXPECT_TRUE(world.Check());
  EXPECT_EQ(world.held, 1u) << "the file is held while the program runs";
  EXPECT_EQ(world.os.OpenHandleCount(), 0u) << "and let go of afterwards";
}

struct RefusalCase {
  const char* name;
  SimSignature signature;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class CheckedProgramRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(CheckedProgramRefusal, RefusesIt) {
  World world(GetParam().signature);
  EXPECT_FALSE(world.Check());
  EXPECT_EQ(world.os.OpenHandleCount(), 0u);
  EXPECT_EQ(world.os.LoadedLibraryCount(), 0);
}

// As Wine 8's wintrust, whose verdict leaves the chain's errors out: the chain is read all the
// same.
TEST_P(CheckedProgramRefusal, RefusesItWhereTheVerdictIgnoresTheChain) {
  World world(GetParam().signature);
  world.os.SetVerdictIgnoresTheChain();
  EXPECT_FALSE(world.Check());
}

const RefusalCase kRefusals[] = {
    {"unsigned", SimSignature{}},
    {"signed by another", Signed(kOther)},
    {"signed by the maker, then changed", Signed(kMaker, SimTrust::kBadDigest)},
    {"the maker's name on a certificate no trusted root vouches for",
     Signed(kMaker, SimTrust::kUntrustedRoot)},
    {"signed by no one named", Signed({})},
};

INSTANTIATE_TEST_SUITE_P(Signatures, CheckedProgramRefusal, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<RefusalCase>& info) {
                           std::string name = info.param.name;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

// The file is opened before the check, for reading only, letting others only read it: no one may
// write, delete or rename it until the run has ended.
TEST(CheckedProgram, HoldsTheFileAgainstWritingDeletingAndRenaming) {
  World world(Signed(kMaker));
  world.Check();
  ASSERT_FALSE(world.os.FileOpens().empty());
  const SimFileOpen& open = world.os.FileOpens().front();
  EXPECT_EQ(open.path, kInstaller);
  EXPECT_EQ(open.access, win::GENERIC_READ);
  EXPECT_EQ(open.share, win::FILE_SHARE_READ);
  EXPECT_EQ(open.flags, 0u);
  EXPECT_EQ(world.os.Calls().front(), "CreateFileW") << "held before anything is checked";
}

// Authenticode through the held file, without the network and without anyone to ask.
TEST(CheckedProgram, VerifiesThroughTheHeldFileOffline) {
  World world(Signed(kMaker));
  world.Check();
  ASSERT_EQ(world.os.TrustChecks().size(), 1u);
  const SimTrustCheck& check = world.os.TrustChecks()[0];
  EXPECT_EQ(check.path, kInstaller);
  EXPECT_TRUE(check.throughHandle);
  EXPECT_EQ(check.uiChoice, win::WTD_UI_NONE);
  EXPECT_TRUE(check.noWindow);
  EXPECT_EQ(check.revocationChecks, win::WTD_REVOKE_NONE) << "no revocation look-up";
  EXPECT_EQ(check.providerFlags, win::WTD_REVOCATION_CHECK_NONE | win::WTD_CACHE_ONLY_URL_RETRIEVAL)
      << "nothing fetched from the network";
  EXPECT_EQ(check.uiContext, win::WTD_UICONTEXT_EXECUTE);
  EXPECT_EQ(world.os.OpenHandleCount(), 0u) << "wintrust's state is closed";
}

// wintrust and crypt32 come from the system folder only: by their whole path there, their own
// dependencies looked for there first; both are freed after the check.
TEST(CheckedProgram, LoadsWintrustAndCrypt32FromTheSystemFolder) {
  World world(Signed(kMaker));
  world.os.SetSystemFolder(u"C:\\WINDOWS\\SysWOW64");
  EXPECT_TRUE(world.Check());
  ASSERT_EQ(world.os.LibraryLoads().size(), 2u);
  EXPECT_EQ(world.os.LibraryLoads()[0].path, u"C:\\WINDOWS\\SysWOW64\\crypt32.dll");
  EXPECT_EQ(world.os.LibraryLoads()[1].path, u"C:\\WINDOWS\\SysWOW64\\wintrust.dll");
  for (const SimLibraryLoad& load : world.os.LibraryLoads()) {
    EXPECT_EQ(load.flags, win::LOAD_WITH_ALTERED_SEARCH_PATH);
  }
  EXPECT_EQ(world.os.LoadedLibraryCount(), 0);
}

// A system folder whose path with a library's name does not fit 260 characters loads nothing, and
// nothing is cut to fit: with 246 characters "\wintrust.dll" fits whole, with 247 only crypt32's
// path does, and that library is freed again. Nothing is loaded from anywhere else, such as the
// current drive's root, when the folder does not fit its buffer or cannot be read at all.
TEST(CheckedProgram, RefusesWhenTheLibrariesCannotBeLoaded) {
  struct Case {
    std::size_t length;
    bool readable;
  };
  for (const Case& c : {Case{246, true}, Case{247, true}, Case{259, true}, Case{260, true},
                        Case{300, true}, Case{19, false}}) {
    World world(Signed(kMaker));
    const std::u16string folder = u"C:\\" + std::u16string(c.length - 3, u's');
    world.os.SetSystemFolder(folder);
    if (!c.readable) world.os.FailCallsNamed("GetSystemDirectoryW");
    EXPECT_EQ(world.Check(), c.readable && c.length == 246) << c.length;
    for (const SimLibraryLoad& load : world.os.LibraryLoads()) {
      EXPECT_EQ(load.path.rfind(folder + u"\\", 0), 0u)
          << c.length << ": loaded " << Utf16ToUtf8(load.path);
    }
    EXPECT_EQ(world.os.LoadedLibraryCount(), 0);
    EXPECT_EQ(world.os.OpenHandleCount(), 0u);
  }
}

// Either library that fails to load refuses the program, crypt32 too where wintrust, which brings
// it in, is loaded: the check relies only on what it loaded itself.
TEST(CheckedProgram, RefusesWhenEitherLibraryFailsToLoad) {
  World clean(Signed(kMaker));
  ASSERT_TRUE(clean.Check());
  int loads = 0;
  for (std::size_t call = 0; call < clean.os.Calls().size(); ++call) {
    if (clean.os.Calls()[call] != "LoadLibraryExW") continue;
    ++loads;
    World world(Signed(kMaker));
    world.os.FailCallAt(call);
    EXPECT_FALSE(world.Check()) << "failing load " << loads;
    EXPECT_EQ(world.os.LoadedLibraryCount(), 0);
  }
  EXPECT_EQ(loads, 2);
}

TEST(CheckedProgram, RefusesAFileThatCannotBeOpened) {
  World world(Signed(kMaker));
  world.os.FailCallsNamed("CreateFileW");
  EXPECT_FALSE(world.Check());
  EXPECT_FALSE(world.os.Called("WinVerifyTrust"));
}

// The update run in a signed release.
struct SignedUpdate {
  SimulatedWindows os;
  explicit SignedUpdate(const std::vector<std::u16string>& arguments = {})
      : os(kUpdater, BuildCommandLine(kUpdater, arguments)) {
    os.SetAppDataFolder(u"C:\\Users\\aki\\AppData\\Roaming");
    AddUpdaterResources(os);
  }
  ProgramRun Run(const SignerName& signer = kMakersRelease) {
    return RunProgram<CPelmarinUpdaterApp>(os, signer);
  }
};

TEST(SignedRelease, UpdaterRunsAnInstallerOfItsSigner) {
  SignedUpdate update;
  update.os.AddProgram(kInstaller, Ends(0));
  update.os.SetSignature(kInstaller, Signed(kMaker));
  EXPECT_EQ(update.Run().exitCode, 0u);
  EXPECT_TRUE(update.os.Called("ShellExecuteExW"));
  EXPECT_EQ(update.os.DialogsShown(), 1) << "the restart prompt";
  EXPECT_EQ(update.os.OpenHandleCount(), 0u);
}

// An installer of another signer, or of none, counts as one that cannot be started: 0, and no
// prompt. Given with /install it is checked the same way.
TEST(SignedRelease, UpdaterRefusesAnInstallerOfAnotherSignerOrNone) {
  for (const std::vector<std::u16string>& arguments :
       {std::vector<std::u16string>{}, {u"/install", kFolder + u"setup.exe"}}) {
    const std::u16string installer = arguments.empty() ? kInstaller : arguments[1];
    for (const SimSignature& signature : {Signed(kOther), SimSignature{}}) {
      SignedUpdate update(arguments);
      update.os.AddProgram(installer, Ends(0));
      update.os.SetSignature(installer, signature);
      EXPECT_EQ(update.Run().exitCode, 0u);
      EXPECT_FALSE(update.os.Called("ShellExecuteExW"));
      EXPECT_EQ(update.os.DialogsShown(), 0);
      EXPECT_EQ(update.os.OpenHandleCount(), 0u);
    }
  }
}

TEST(SignedRelease, UnsignedBuildRunsAnInstallerOfAnySignerOrNone) {
  for (const SimSignature& signature : {Signed(kOther), SimSignature{}}) {
    SignedUpdate update;
    update.os.AddProgram(kInstaller, Ends(1603));
    update.os.SetSignature(kInstaller, signature);
    EXPECT_EQ(update.Run(SignerName{}).exitCode, 1603u);
    EXPECT_FALSE(update.os.Called("CreateFileW"));
    EXPECT_FALSE(update.os.Called("WinVerifyTrust"));
  }
}

// A program of the user's tries to put its own installer in place of the checked one, between the
// check and the start: the held file refuses it, and the maker's installer runs.
TEST(SignedRelease, InstallerCannotBeReplacedBetweenCheckAndStart) {
  SignedUpdate update;
  update.os.AddProgram(kInstaller, Ends(5));
  update.os.SetSignature(kInstaller, Signed(kMaker));
  update.os.ReplaceAfterCheck(kInstaller, Ends(66), Signed(kOther));
  EXPECT_EQ(update.Run().exitCode, 5u);
  EXPECT_TRUE(update.os.ReplacementRefused());
  EXPECT_FALSE(update.os.Replaced());
}

// The installer runs while its file is held: a program of the user's cannot move it aside either
// (it could, as Windows lets a running program's file be renamed, were it not held).
TEST(SignedRelease, InstallerCannotBeMovedAsideWhileItRuns) {
  for (bool signedRelease : {true, false}) {
    SignedUpdate update;
    SimProgram installer = Ends(5);
    installer.triesToMove = true;
    update.os.AddProgram(kInstaller, installer);
    update.os.SetSignature(kInstaller, Signed(kMaker));
    EXPECT_EQ(update.Run(signedRelease ? kMakersRelease : SignerName{}).exitCode, 5u);
    ASSERT_NE(update.os.FindProcess(kInstaller), nullptr);
    EXPECT_EQ(update.os.FindProcess(kInstaller)->couldBeMoved, !signedRelease);
  }
}

// The launcher in a signed release: its trace line, then the check; a setup program of another
// signer or none counts as one that cannot be started (1603).
TEST(SignedRelease, LauncherRunsOnlyASetupProgramOfItsSigner) {
  struct Case {
    SimSignature signature;
    win::UINT code;
  };
  for (const Case& c :
       {Case{Signed(kMaker), 7}, Case{Signed(kOther), 1603}, Case{SimSignature{}, 1603},
        Case{Signed(kMaker, SimTrust::kBadDigest), 1603}}) {
    SimulatedWindows os(kInstaller, BuildCommandLine(kInstaller, {}));
    SimProgram setup = Ends(7);
    setup.triesToMove = true;
    os.AddProgram(kSetup, setup);
    os.SetSignature(kSetup, c.signature);
    EXPECT_EQ(RunProgram<CPelmarinInstallerApp>(os, kMakersRelease).exitCode, c.code);
    EXPECT_EQ(os.DebugTrace(), std::vector<std::u16string>{
                                   u"CPelmarinInstallerApp::RunInstaller: " + kSetup + u"\n"});
    EXPECT_EQ(os.Called("ShellExecuteExW"), c.code == 7);
    if (c.code == 7) {
      EXPECT_FALSE(os.FindProcess(kSetup)->couldBeMoved);
    }
    EXPECT_EQ(os.OpenHandleCount(), 0u);
  }
}

TEST(SignedRelease, SetupProgramCannotBeReplacedBetweenCheckAndStart) {
  SimulatedWindows os(kInstaller, BuildCommandLine(kInstaller, {}));
  os.AddProgram(kSetup, Ends(7));
  os.SetSignature(kSetup, Signed(kMaker));
  os.ReplaceAfterCheck(kSetup, Ends(66), SimSignature{});
  EXPECT_EQ(RunProgram<CPelmarinInstallerApp>(os, kMakersRelease).exitCode, 7u);
  EXPECT_TRUE(os.ReplacementRefused());
}

}  // namespace
