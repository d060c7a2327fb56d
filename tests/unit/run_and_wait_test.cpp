// Starting a program and waiting for it, with and without following its child.
#include "common/run_and_wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "tests/fake/simulated_windows.h"

namespace {

const std::u16string kSetup = u"C:\\Setup\\setup.exe";
const std::u16string kChild = u"C:\\Setup\\child.exe";
const std::u16string kSecondChild = u"C:\\Setup\\second.exe";
const std::u16string kGrandchild = u"C:\\Setup\\grandchild.exe";
// A process that an earlier program with the id the setup program gets again once started.
const std::u16string kOlder = u"C:\\Windows\\older.exe";
constexpr win::DWORD kReusedId = 2000;

SimProgram Ends(win::DWORD code) {
  SimProgram program;
  program.exitCode = code;
  return program;
}

SimProgram Starting(win::DWORD code, std::vector<std::u16string> children) {
  SimProgram program = Ends(code);
  program.children = std::move(children);
  return program;
}

template <typename Change>
SimProgram With(SimProgram program, Change change) {
  change(program);
  return program;
}

struct RunCase {
  const char* name;
  bool followChild;
  std::function<void(SimulatedWindows&)> world;
  bool expectedResult;
  win::DWORD expectedCode;
};

void PrintTo(const RunCase& c, std::ostream* out) { *out << c.name; }

const RunCase kCases[] = {
    {"program ends with its code", false,
     [](SimulatedWindows& os) { os.AddProgram(kSetup, Ends(1603)); }, true, 1603},
    {"crash code comes back whole", false,
     [](SimulatedWindows& os) { os.AddProgram(kSetup, Ends(0xC0000005)); }, true, 0xC0000005},
    {"path the shell cannot start", false, [](SimulatedWindows&) {}, false, 0},
    {"document, not a program", false, [](SimulatedWindows& os) { os.AddFile(kSetup); }, false, 0},
    {"no process handed back", false,
     [](SimulatedWindows& os) {
       os.AddProgram(kSetup, With(Ends(5), [](SimProgram& p) { p.shellHandsNoProcess = true; }));
     },
     true, 0},
    {"wait fails", false,
     [](SimulatedWindows& os) {
       os.AddProgram(kSetup, With(Ends(5), [](SimProgram& p) { p.waitFails = true; }));
     },
     false, 0},
    {"exit code unreadable", false,
     [](SimulatedWindows& os) {
       os.AddProgram(kSetup, With(Ends(5), [](SimProgram& p) { p.exitCodeUnreadable = true; }));
     },
     false, 0},
    {"child not followed", false,
     [](SimulatedWindows& os) {
       os.AddProgram(kSetup, Starting(1, {kChild}));
       os.AddProgram(kChild, Ends(2));
     },
     true, 1},
    {"followed child's code", true,
     [](SimulatedWindows& os) {
       os.AddProgram(kSetup, Starting(1, {kChild}));
       os.AddProgram(kChild, Ends(2));
     },
     true, 2},
    {"only the first child is followed", true,
     [](SimulatedWindows& os) {
       os.AddProgram(kSetup, Starting(1, {kChild, kSecondChild}));
       os.AddProgram(kChild, Ends(2));
       os.AddProgram(kSecondChild, Ends(3));
     },
     true, 2},
    {"one generation only", true,
     [](SimulatedWindows& os) {
       os.AddProgram(kSetup, Starting(1, {kChild}));
       os.AddProgram(kChild, Starting(2, {kGrandchild}));
       os.AddProgram(kGrandchild, Ends(3));
     },
     true, 2},
    {"children ended before the program", true,
     [](SimulatedWindows& os) {
       os.AddProgram(kSetup,
                     With(Starting(1, {kChild}), [](SimProgram& p) { p.waitsForChildren = true; }));
       os.AddProgram(kChild, Ends(2));
     },
     true, 1},
    {"no child at all", true, [](SimulatedWindows& os) { os.AddProgram(kSetup, Ends(7)); }, true,
     7},
    {"snapshot cannot be taken", true,
     [](SimulatedWindows& os) {
       os.AddProgram(kSetup, Starting(1, {kChild}));
       os.AddProgram(kChild, Ends(2));
       os.SetSnapshotFails();
     },
     true, 1},
    {"no child, own code unreadable", true,
     [](SimulatedWindows& os) {
       os.AddProgram(kSetup, With(Ends(1), [](SimProgram& p) { p.exitCodeUnreadable = true; }));
     },
     false, 0},
    {"child cannot be opened", true,
     [](SimulatedWindows& os) {
       os.AddProgram(kSetup, Starting(1, {kChild}));
       os.AddProgram(kChild, With(Ends(2), [](SimProgram& p) { p.cannotBeOpened = true; }));
     },
     true, 0},
    {"wait for the child fails", true,
     [](SimulatedWindows& os) {
       os.AddProgram(kSetup, Starting(1, {kChild}));
       os.AddProgram(kChild, With(Ends(2), [](SimProgram& p) { p.waitFails = true; }));
     },
     false, 0},
    {"child's code unreadable", true,
     [](SimulatedWindows& os) {
       os.AddProgram(kSetup, Starting(1, {kChild}));
       os.AddProgram(kChild, With(Ends(2), [](SimProgram& p) { p.exitCodeUnreadable = true; }));
     },
     false, 0},
    {"older process naming the reused id comes first: the child is followed", true,
     [](SimulatedWindows& os) {
       os.AddRunningProcess(kOlder, kReusedId, Ends(77));
       os.ReuseProcessId(kReusedId);
       os.AddProgram(kSetup, Starting(1, {kChild}));
       os.AddProgram(kChild, Ends(2));
     },
     true, 2},
    {"older process naming the reused id, no child: the program's own code", true,
     [](SimulatedWindows& os) {
       os.AddRunningProcess(kOlder, kReusedId, Ends(77));
       os.ReuseProcessId(kReusedId);
       os.AddProgram(kSetup, Ends(7));
     },
     true, 7},
    {"followed program's own wait fails", true,
     [](SimulatedWindows& os) {
       os.AddProgram(kSetup,
                     With(Starting(1, {kChild}), [](SimProgram& p) { p.waitFails = true; }));
       os.AddProgram(kChild, Ends(2));
     },
     false, 0},
};

class RunAndWaitCase : public testing::TestWithParam<RunCase> {};

TEST_P(RunAndWaitCase, ReportsTheResultAndCode) {
  const RunCase& c = GetParam();
  SimulatedWindows os(u"C:\\Setup\\ZelquorInstaller.exe", u"x");
  c.world(os);
  win::DWORD code = 12345;
  EXPECT_EQ(RunAndWait(os, kSetup.c_str(), c.followChild, &code), c.expectedResult);
  EXPECT_EQ(code, c.expectedCode);
  EXPECT_EQ(os.OpenHandleCount(), 0u) << "every handle is closed";
}

TEST_P(RunAndWaitCase, AcceptsNoPlaceForTheCode) {
  const RunCase& c = GetParam();
  SimulatedWindows os(u"C:\\Setup\\ZelquorInstaller.exe", u"x");
  c.world(os);
  EXPECT_EQ(RunAndWait(os, kSetup.c_str(), c.followChild, nullptr), c.expectedResult);
}

INSTANTIATE_TEST_SUITE_P(Programs, RunAndWaitCase, testing::ValuesIn(kCases));

TEST(RunAndWait, AsksTheShellToOpenTheFileWithoutArgumentsInTheCurrentFolder) {
  SimulatedWindows os(u"C:\\Setup\\ZelquorInstaller.exe", u"x");
  os.AddProgram(kSetup, Ends(0));
  ASSERT_TRUE(RunAndWait(os, kSetup.c_str(), false, nullptr));
  ASSERT_EQ(os.ShellRequests().size(), 1u);
  const SimShellRequest& request = os.ShellRequests()[0];
  EXPECT_EQ(request.mask, win::SEE_MASK_NOCLOSEPROCESS);
  EXPECT_FALSE(request.hasOwner);
  EXPECT_EQ(request.verb, u"open");
  EXPECT_EQ(request.file, kSetup);
  EXPECT_EQ(request.parameters, u"");
  EXPECT_FALSE(request.hasDirectory);
  EXPECT_EQ(request.show, win::SW_SHOWNORMAL);
}

TEST(RunAndWait, DoesNotWaitWhenNoProcessComesBack) {
  SimulatedWindows os(u"C:\\Setup\\ZelquorInstaller.exe", u"x");
  os.AddProgram(kSetup, With(Ends(5), [](SimProgram& p) { p.shellHandsNoProcess = true; }));
  EXPECT_TRUE(RunAndWait(os, kSetup.c_str(), true, nullptr));
  EXPECT_FALSE(os.Called("WaitForSingleObject"));
}

TEST(RunAndWait, ReadsTheProgramsIdBeforeItEnds) {
  SimulatedWindows os(u"C:\\Setup\\ZelquorInstaller.exe", u"x");
  os.AddProgram(kSetup, Starting(1, {kChild}));
  os.AddProgram(kChild, Ends(2));
  ASSERT_TRUE(RunAndWait(os, kSetup.c_str(), true, nullptr));
  const auto& calls = os.Calls();
  const auto id = std::find(calls.begin(), calls.end(), "GetProcessId");
  const auto wait = std::find(calls.begin(), calls.end(), "WaitForSingleObject");
  ASSERT_NE(id, calls.end());
  EXPECT_LT(id, wait);
}

TEST(RunAndWait, LeavesUnfollowedProcessesRunning) {
  SimulatedWindows os(u"C:\\Setup\\ZelquorInstaller.exe", u"x");
  os.AddProgram(kSetup, Starting(1, {kChild, kSecondChild}));
  os.AddProgram(kChild, Starting(2, {kGrandchild}));
  os.AddProgram(kSecondChild, Ends(3));
  os.AddProgram(kGrandchild, Ends(4));
  ASSERT_TRUE(RunAndWait(os, kSetup.c_str(), true, nullptr));
  EXPECT_FALSE(os.FindProcess(kChild)->running);
  EXPECT_TRUE(os.FindProcess(kSecondChild)->running);
  EXPECT_TRUE(os.FindProcess(kGrandchild)->running);
}

TEST(RunAndWait, OpensTheChildWithAllAccess) {
  SimulatedWindows os(u"C:\\Setup\\ZelquorInstaller.exe", u"x");
  os.AddProgram(kSetup, Starting(1, {kChild}));
  os.AddProgram(kChild, Ends(2));
  ASSERT_TRUE(RunAndWait(os, kSetup.c_str(), true, nullptr));
  EXPECT_EQ(os.OpenProcessRights(), std::vector<win::DWORD>{win::PROCESS_ALL_ACCESS});
}

// A child of another program started earlier is not ours to follow.
TEST(RunAndWait, FollowsOnlyChildrenOfTheStartedProgram) {
  SimulatedWindows os(u"C:\\Setup\\ZelquorInstaller.exe", u"x");
  os.AddRunningProcess(u"C:\\Windows\\other.exe", SimulatedWindows::kOwnProcessId);
  os.AddProgram(kSetup, Ends(9));
  win::DWORD code = 0;
  ASSERT_TRUE(RunAndWait(os, kSetup.c_str(), true, &code));
  EXPECT_EQ(code, 9u);
  EXPECT_FALSE(os.Called("OpenProcess"));
}

// The older process is neither waited for nor left open.
TEST(RunAndWait, LeavesAnOlderProcessNamingTheReusedIdAlone) {
  SimulatedWindows os(u"C:\\Setup\\ZelquorInstaller.exe", u"x");
  os.AddRunningProcess(kOlder, kReusedId, Ends(77));
  os.ReuseProcessId(kReusedId);
  os.AddProgram(kSetup, Starting(1, {kChild}));
  os.AddProgram(kChild, Ends(2));
  ASSERT_TRUE(RunAndWait(os, kSetup.c_str(), true, nullptr));
  EXPECT_EQ(os.FindProcess(kSetup)->id, kReusedId);
  EXPECT_TRUE(os.FindProcess(kOlder)->running);
  EXPECT_FALSE(os.FindProcess(kChild)->running);
  EXPECT_EQ(os.OpenProcessRights(),
            (std::vector<win::DWORD>{win::PROCESS_ALL_ACCESS, win::PROCESS_ALL_ACCESS}));
  EXPECT_EQ(os.OpenHandleCount(), 0u);
}

// Without creation times there is nothing to tell them apart by: the first match counts, as it
// would without the check.
TEST(RunAndWait, FollowsTheFirstMatchWhenCreationTimesCannotBeRead) {
  for (std::size_t failing : {0, 1}) {
    auto world = [](SimulatedWindows& os) {
      os.AddRunningProcess(kOlder, kReusedId, Ends(77));
      os.ReuseProcessId(kReusedId);
      os.AddProgram(kSetup, Starting(1, {kChild}));
      os.AddProgram(kChild, Ends(2));
    };
    SimulatedWindows recorded(u"C:\\Setup\\ZelquorInstaller.exe", u"x");
    world(recorded);
    ASSERT_TRUE(RunAndWait(recorded, kSetup.c_str(), true, nullptr));
    std::vector<std::size_t> timeCalls;  // the program's, then the older process's
    for (std::size_t i = 0; i < recorded.Calls().size(); ++i) {
      if (recorded.Calls()[i] == "GetProcessTimes") timeCalls.push_back(i);
    }
    ASSERT_GE(timeCalls.size(), 2u);

    SimulatedWindows os(u"C:\\Setup\\ZelquorInstaller.exe", u"x");
    world(os);
    os.FailCallAt(timeCalls[failing]);
    win::DWORD code = 0;
    EXPECT_TRUE(RunAndWait(os, kSetup.c_str(), true, &code));
    EXPECT_EQ(code, 77u) << "GetProcessTimes call " << failing << " fails";
    EXPECT_EQ(os.OpenHandleCount(), 0u);
  }
}

}  // namespace
