// Restarting Windows: the privilege steps, each failure, and the token closed on every path.
#include "updater/windows_restart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fake/simulated_windows.h"

namespace {

struct RestartCase {
  const char* name;
  const char* failingCall;  // nullptr: none fails
  bool privilegeHeld;
  win::BOOL expected;
  std::vector<std::string> expectedSteps;  // the calls made, in order
  bool restartAccepted;
};

void PrintTo(const RestartCase& c, std::ostream* out) { *out << c.name; }

const std::vector<std::string> kAllSteps = {"OpenProcessToken", "LookupPrivilegeValueW",
                                            "AdjustTokenPrivileges", "ExitWindowsEx",
                                            "CloseHandle"};

const RestartCase kRestartCases[] = {
    {"restarts", nullptr, true, TRUE, kAllSteps, true},
    {"token_cannot_be_opened", "OpenProcessToken", true, FALSE, {"OpenProcessToken"}, false},
    {"privilege_unknown",
     "LookupPrivilegeValueW",
     true,
     FALSE,
     {"OpenProcessToken", "LookupPrivilegeValueW", "CloseHandle"},
     false},
    {"privilege_not_adjusted",
     "AdjustTokenPrivileges",
     true,
     FALSE,
     {"OpenProcessToken", "LookupPrivilegeValueW", "AdjustTokenPrivileges", "CloseHandle"},
     false},
    // The adjustment succeeds without assigning the privilege: the restart is still asked for,
    // and Windows refuses it.
    {"privilege_not_held", nullptr, false, FALSE, kAllSteps, false},
    {"restart_refused", "ExitWindowsEx", true, FALSE, kAllSteps, false},
};

class RestartWindowsSteps : public testing::TestWithParam<RestartCase> {};

TEST_P(RestartWindowsSteps, StopAtTheFirstFailureAndCloseTheToken) {
  const RestartCase& c = GetParam();
  SimulatedWindows os(u"C:\\ZelquorUpdater.exe", u"x");
  os.SetShutdownPrivilegeHeld(c.privilegeHeld);
  if (c.failingCall != nullptr) os.FailCallsNamed(c.failingCall);

  EXPECT_EQ(RestartWindows(os), c.expected);
  EXPECT_EQ(os.Calls(), c.expectedSteps);
  EXPECT_EQ(os.OpenHandleCount(), 0u) << "the token is closed";
  const bool accepted = !os.RestartRequests().empty() && os.RestartRequests()[0].accepted;
  EXPECT_EQ(accepted, c.restartAccepted);
}

INSTANTIATE_TEST_SUITE_P(Steps, RestartWindowsSteps, testing::ValuesIn(kRestartCases),
                         [](const testing::TestParamInfo<RestartCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(RestartWindows, EnablesTheShutdownPrivilegeAndAsksForARestart) {
  SimulatedWindows os(u"C:\\ZelquorUpdater.exe", u"x");
  ASSERT_TRUE(RestartWindows(os));
  EXPECT_EQ(os.TokenRights(), (std::vector<win::DWORD>{0x28}));
  EXPECT_EQ(os.PrivilegeLookups(), (std::vector<std::u16string>{u"SeShutdownPrivilege"}))
      << "looked up on the local system";
  ASSERT_EQ(os.PrivilegeChanges().size(), 1u);
  const SimPrivilegeChange& change = os.PrivilegeChanges()[0];
  EXPECT_FALSE(change.disableAll);
  EXPECT_EQ(change.count, 1u);
  EXPECT_EQ(change.attributes, win::SE_PRIVILEGE_ENABLED);
  EXPECT_FALSE(change.previousStateAsked);
  ASSERT_EQ(os.RestartRequests().size(), 1u);
  EXPECT_EQ(os.RestartRequests()[0].flags, win::EWX_REBOOT);
  EXPECT_EQ(os.RestartRequests()[0].reason, 0u);
}

}  // namespace
