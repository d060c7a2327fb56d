// The test kit's report on the host: every scenario the kit ran gives its exit codes whole, passed
// ones too, in the text and in the JUnit XML.
#include "tests/kit/kit_report.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

std::string ReadText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), {});
}

TEST(KitReport, ExitCodesAreWhole) {
  struct Case {
    win::DWORD code;
    std::optional<win::DWORD> second;
    const char* seen;
  };
  for (const Case& c : {
           Case{0, std::nullopt, "ZelquorUpdater.exe ended with 0 (0x00000000)"},
           // 1603 is 67 in a shell's 8 bits, 256 is 0, an access violation is negative as an int.
           Case{1603, std::nullopt, "ZelquorUpdater.exe ended with 1603 (0x00000643)"},
           Case{256, std::nullopt, "ZelquorUpdater.exe ended with 256 (0x00000100)"},
           Case{0xC0000005, std::nullopt, "ZelquorUpdater.exe ended with 3221225477 (0xC0000005)"},
           Case{0, 1618,
                "ZelquorUpdater.exe ended with 0 (0x00000000); the second updater with 1618 "
                "(0x00000652)"},
       }) {
    Scenario scenario{};
    scenario.program = ProgramUnderTest::kUpdater;
    Outcome outcome;
    outcome.exitCode = c.code;
    outcome.otherExitCode = c.second;
    EXPECT_EQ(ExitCodesSeen(scenario, outcome), c.seen);
  }
  Scenario launcher{};
  launcher.program = ProgramUnderTest::kInstaller;
  Outcome outcome;
  outcome.exitCode = 1603;
  EXPECT_EQ(ExitCodesSeen(launcher, outcome), "ZelquorInstaller.exe ended with 1603 (0x00000643)");
}

// Only Wine's 1359 (a process that ended before it ran) points at the loader's address layout;
// the same code on Windows, and another code under Wine, say only what the system said.
TEST(KitReport, ARunnerNotStartedUnderWineNamesTheLayout) {
  EXPECT_EQ(RunnerNotStarted(2, true), "the runner could not be started (error 2)");
  EXPECT_EQ(RunnerNotStarted(1359, false), "the runner could not be started (error 1359)");
  const std::string underWine = RunnerNotStarted(1359, true);
  EXPECT_EQ(underWine.rfind("the runner could not be started (error 1359): under Wine", 0), 0u);
  EXPECT_NE(underWine.find("setarch -R"), std::string::npos);
}

// Each scenario's lines in both reports: a passed one's codes, a failed one's codes and what
// differed, a skipped one's reason; a run that saw no code (the kit could not start the runner)
// gives none rather than a made-up 0.
TEST(KitReport, EveryRunScenarioGivesItsCodes) {
  using Result = ReportEntry::Result;
  const std::vector<ReportEntry> entries = {
      {"road_success", Result::kPassed, "", 10, 20, "ZelquorUpdater.exe ended with 0 (0x00000000)"},
      {"road_fails", Result::kFailed, "expected {exit 1603} but saw <1>", 10, 20,
       "ZelquorUpdater.exe ended with 1 (0x00000001)"},
      {"backup_link", Result::kSkipped, "no directory links", 0, 0, ""},
      {"road_runner_missing", Result::kFailed, "the runner could not be started", 0, 5, ""},
  };
  const fs::path folder = fs::path(testing::TempDir()) / "kit-report";
  fs::remove_all(folder);
  fs::create_directories(folder);
  ASSERT_TRUE(WriteReports(entries, "UpdaterTestKit.wow64", {"the screen: seen"}, folder, "r"));
  EXPECT_EQ(ReadText(folder / "r.txt"),
            "UpdaterTestKit.wow64: 1 passed, 2 failed, 1 skipped, of 4 scenarios\n"
            "the screen: seen\n"
            "\n"
            "passed road_success\n"
            "  ZelquorUpdater.exe ended with 0 (0x00000000)\n"
            "FAILED road_fails\n"
            "  ZelquorUpdater.exe ended with 1 (0x00000001)\n"
            "  expected {exit 1603} but saw <1>\n"
            "skipped backup_link\n"
            "  no directory links\n"
            "FAILED road_runner_missing\n"
            "  the runner could not be started\n");
  const std::string xml = ReadText(folder / "r.xml");
  for (const char* element : {
           "name=\"road_success\" time=\"0.0\"><system-out>ZelquorUpdater.exe ended with 0 "
           "(0x00000000)</system-out></testcase>",
           "name=\"road_fails\" time=\"0.0\"><failure message=\"the outcome differs from the "
           "expected one\">expected {exit 1603} but saw &lt;1&gt;</failure><system-out>"
           "ZelquorUpdater.exe ended with 1 (0x00000001)</system-out></testcase>",
           "name=\"backup_link\" time=\"0.0\"><skipped message=\"no directory links\"/></testcase>",
           "name=\"road_runner_missing\" time=\"0.0\"><failure message=\"the outcome differs from "
           "the expected one\">the runner could not be started</failure></testcase>",
       }) {
    EXPECT_NE(xml.find(element), std::string::npos) << element << "\nin\n" << xml;
  }
  fs::remove_all(folder);
}

}  // namespace
