// The scenarios as the emulated machine ran them on the release programs (tests/guest/run.sh),
// with the test kit in one Wine session for each Windows: a test for each scenario of the table
// that can run in that Windows, which passes when the kit's run of it passed and shows the kit's
// report of it when not. A scenario the kit did not run fails, but for what Wine cannot do.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/run_report.h"
#include "tests/e2e/scenario.h"
#include "tests/kit/kit_report.h"

namespace {

struct GuestTest {
  std::string report;  // results/<report>/UpdaterTestKit-report.xml, the kit's report of one run
  std::string name;    // the scenario
  std::string
      codes;  // the exit codes its report must give when it passed (a signed view keeps them)
};

std::vector<GuestTest> TestsOf(Windows windows, bool signedPrograms) {
  const std::string report = std::string(signedPrograms ? "signed-" : "") + WindowsName(windows);
  std::vector<GuestTest> tests;
  for (const ScenarioIn& run : ScenariosIn(windows)) {
    const std::string name = run.scenario.name;
    // A signed release's kit runs the default road and a signed release's own scenarios.
    if (signedPrograms && name.rfind("road_", 0) != 0 && name.rfind("signed_", 0) != 0) continue;
    tests.push_back({report, name, ExitCodesSeen(run.scenario, ExpectedIn(run.scenario, windows))});
  }
  return tests;
}

std::string ReadText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The <testcase> element of the report for the scenario, or "" when the report has none.
std::string TestCase(const std::string& report, const std::string& name) {
  const std::size_t at = report.find("\" name=\"" + name + "\"");
  if (at == std::string::npos) return "";
  const std::size_t start = report.rfind("<testcase", at);
  const std::size_t tagEnd = report.find('>', at);
  if (start == std::string::npos || tagEnd == std::string::npos) return "";
  if (report[tagEnd - 1] == '/') return report.substr(start, tagEnd + 1 - start);
  const std::size_t end = report.find("</testcase>", tagEnd);
  return report.substr(start, end == std::string::npos ? std::string::npos : end + 11 - start);
}

// What the kit does not run: a directory link on the way to the backup folder, which it does not
// make yet (Wine makes none), and a program in a path longer than the shell starts a program
// from. The host's Wine runner runs those scenarios, on the 64-bit test build (wine.*).
// A signed release's kit has no second signer under its maker's root either.
bool SkippedRightly(const std::string& testCase, bool signedRelease) {
  for (const char* why :
       {"the kit makes no directory links yet (Wine makes none to try it with)",
        "its program's path is longer than Windows' shell starts a program from"}) {
    if (testCase.find(why) != std::string::npos) return true;
  }
  return signedRelease &&
         testCase.find(
             "it needs a second signer under the maker's root, which this kit does not "
             "have") != std::string::npos;
}

void PrintTo(const GuestTest& test, std::ostream* out) { *out << test.report << " " << test.name; }

// What the machine left in a folder of its results, as every Wine test prints it; with the end of
// the machine's own console log (beside the results) for a run that left nothing.
std::string LeftIn(const std::string& folder) {
  const std::string report = WineRunReport(ZELQUOR_SCRIPTS, folder);
  if (!report.empty()) return report;
  return WineRunReport(ZELQUOR_SCRIPTS, ZELQUOR_GUEST_RESULTS,
                       {std::string(ZELQUOR_GUEST_RESULTS) + "/../guest.log"});
}

class GuestRun : public testing::TestWithParam<GuestTest> {};

TEST_P(GuestRun, Passed) {
  const GuestTest& test = GetParam();
  const std::string folder = std::string(ZELQUOR_GUEST_RESULTS) + "/" + test.report;
  const std::string report = ReadText(folder + "/UpdaterTestKit-report.xml");
  ASSERT_FALSE(report.empty()) << "the emulated machine left no report in " << folder << "\n"
                               << LeftIn(folder);
  const std::string testCase = TestCase(report, test.name);
  ASSERT_FALSE(testCase.empty()) << test.name << " is not in the kit's report in " << folder << "\n"
                                 << LeftIn(folder);
  EXPECT_EQ(testCase.find("<failure"), std::string::npos) << testCase << "\n" << LeftIn(folder);
  if (testCase.find("<skipped") != std::string::npos) {
    EXPECT_TRUE(SkippedRightly(testCase, test.report.rfind("signed-", 0) == 0))
        << "the kit did not run it: " << testCase;
  } else {
    // A passed scenario's codes, whole, as it ran them.
    EXPECT_NE(testCase.find("<system-out>" + test.codes + "</system-out>"), std::string::npos)
        << "the report does not give " << test.codes << ": " << testCase;
  }
}

std::string NameOf(const testing::TestParamInfo<GuestTest>& info) { return info.param.name; }

// The release updater's restart prompt at 150 % on WOW64, typed at and measured in the machine
// (tests/e2e/prompt_keyboard_test.sh); its picture stays beside the report.
TEST(GuestPrompt, ShowsTheReleaseUpdatersPromptAt150PercentOnWow64) {
  const std::string report = std::string(ZELQUOR_GUEST_RESULTS) + "/prompt-wow64-144-dpi";
  const std::string status = ReadText(report + ".status");
  const std::string log = ReadText(report + ".log");
  ASSERT_FALSE(status.empty()) << "the emulated machine did not show the prompt: " << report << "\n"
                               << LeftIn(ZELQUOR_GUEST_RESULTS);
  EXPECT_EQ(status, "0\n") << log;
  EXPECT_NE(log.find("ok   the banner spans 750 x 105"), std::string::npos) << log;
  EXPECT_NE(log.find("ok   Tab then Space pressed restart later"), std::string::npos) << log;
}

// --check-setup with the release's kit and launcher on every real setup program of the guide's
// table, in each Windows (tests/kit/check_setup_under_wine_test.sh): each got the guide's verdict.
class GuestSetupCheck : public testing::TestWithParam<const char*> {};

TEST_P(GuestSetupCheck, GivesEachRealSetupTheGuidesVerdict) {
  const std::string folder = std::string(ZELQUOR_GUEST_RESULTS) + "/check-" + GetParam();
  const std::string status = ReadText(folder + "/check.status");
  const std::string log = ReadText(folder + "/check.log");
  ASSERT_FALSE(status.empty()) << "the emulated machine did not run the check: " << folder << "\n"
                               << LeftIn(folder);
  EXPECT_EQ(status, "0\n") << log;
  EXPECT_NE(log.find("ok   waits_without: 1, failure reported as a success"), std::string::npos)
      << log;
}

INSTANTIATE_TEST_SUITE_P(Windows, GuestSetupCheck, testing::Values("wow64", "win32"));

// The SHA-256 of a file on the host, as sha256sum prints it; "" when it cannot be read.
std::string Sha256Of(const std::string& path) {
  const std::string command = "sha256sum '" + path + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  char hash[65] = {};
  const std::size_t read = std::fread(hash, 1, 64, pipe);
  pclose(pipe);
  return read == 64 ? std::string(hash, 64) : "";
}

// What ran in the machine is the release build's bytes as they are now, not an older copy, and
// as the release's program archive and its test kit's archive hold them.
TEST(GuestPrograms, AreTheReleaseBuildsAndTheArchivesBytes) {
  const std::string ran = ReadText(std::string(ZELQUOR_GUEST_RESULTS) + "/programs.sha256");
  const std::string archived =
      ReadText(std::string(ZELQUOR_GUEST_RESULTS) + "/archive-programs.sha256");
  for (const char* program : {"ZelquorUpdater.exe", "ZelquorInstaller.exe"}) {
    const std::string host = Sha256Of(std::string(ZELQUOR_RELEASE_BIN) + "/" + program);
    ASSERT_EQ(host.size(), 64u) << "the release build has no " << program;
    EXPECT_NE(ran.find(host + "  kit/" + program), std::string::npos)
        << program << " " << host << " is not what the machine ran:\n"
        << ran;
    for (const char* archive : {"/", "-test-kit/"}) {
      EXPECT_NE(archived.find(host + "  " ZELQUOR_RELEASE_NAME + archive + program),
                std::string::npos)
          << program << " " << host << " is not the one in the archive " ZELQUOR_RELEASE_NAME
          << archive << ":\n"
          << archived;
    }
  }
}

// The signed release's kit ran the programs that its release's archives hold: both archives list
// the same bytes, and they are what the machine ran from kit-signed.
TEST(GuestPrograms, OfTheSignedReleaseAreItsArchivesBytes) {
  const std::string ran = ReadText(std::string(ZELQUOR_GUEST_RESULTS) + "/programs.sha256");
  const std::string archived =
      ReadText(std::string(ZELQUOR_GUEST_RESULTS) + "/signed-archive-programs.sha256");
  for (const char* program : {"ZelquorUpdater.exe", "ZelquorInstaller.exe"}) {
    const std::string entry = std::string("  " ZELQUOR_RELEASE_NAME "/") + program;
    const std::size_t at = archived.find(entry);
    ASSERT_NE(at, std::string::npos) << "the signed archive lists no " << program << ":\n"
                                     << archived;
    ASSERT_GE(at, 64u);
    const std::string hash = archived.substr(at - 64, 64);
    EXPECT_NE(archived.find(hash + "  " ZELQUOR_RELEASE_NAME "-test-kit/" + program),
              std::string::npos)
        << "the signed kit's " << program << " is not the signed archive's:\n"
        << archived;
    EXPECT_NE(ran.find(hash + "  kit-signed/" + program), std::string::npos)
        << "the machine did not run the signed archive's " << program << ":\n"
        << ran;
    EXPECT_EQ(ran.find(Sha256Of(std::string(ZELQUOR_RELEASE_BIN) + "/" + program) +
                       "  kit-signed/" + program),
              std::string::npos)
        << "the signed kit ran the unsigned build's " << program;
  }
}

// Each run works in a copy of a template prefix; none may change the template for the runs after
// it.
TEST(GuestPrograms, LeftTheTemplatePrefixesAsTheyWere) {
  const std::string results = ZELQUOR_GUEST_RESULTS;
  const std::string before = ReadText(results + "/templates-before.sha256");
  ASSERT_NE(before.find("user.reg"), std::string::npos) << "no templates listed: " << before;
  EXPECT_EQ(ReadText(results + "/templates-after.sha256"), before);
}

INSTANTIATE_TEST_SUITE_P(Wow64, GuestRun, testing::ValuesIn(TestsOf(Windows::kWow64, false)),
                         NameOf);
INSTANTIATE_TEST_SUITE_P(Win32, GuestRun, testing::ValuesIn(TestsOf(Windows::k32Bit, false)),
                         NameOf);
INSTANTIATE_TEST_SUITE_P(SignedWow64, GuestRun, testing::ValuesIn(TestsOf(Windows::kWow64, true)),
                         NameOf);
INSTANTIATE_TEST_SUITE_P(SignedWin32, GuestRun, testing::ValuesIn(TestsOf(Windows::k32Bit, true)),
                         NameOf);

}  // namespace
