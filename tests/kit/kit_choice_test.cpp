// The test kit's choices, on the host: what --only takes, which scenarios a machine without a
// desktop skips, the report folder of each run, and who counts as an administrator.
#include "tests/kit/kit_choice.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>

namespace fs = std::filesystem;

namespace {

Scenario Named(const char* name) {
  Scenario scenario{};
  scenario.name = name;
  return scenario;
}

const std::vector<Scenario>& Table() {
  static const std::vector<Scenario> table = {
      Named("road_success"),
      Named("road_success_twice"),
      Named("road_fails"),
      Named("updater_installer_crashes"),
      Named("launcher_setup_crashes"),
      Named("backup_of_the_default_data_folder"),
      Named("signed_road"),
  };
  return table;
}

std::vector<std::string> Names(const std::vector<const Scenario*>& chosen) {
  std::vector<std::string> names;
  for (const Scenario* scenario : chosen) names.push_back(scenario->name);
  return names;
}

struct SelectCase {
  std::vector<std::string> only;
  std::vector<std::string> chosen;
  std::vector<std::string> unmatched;
};

TEST(KitChoice, OnlyTakesNamesPrefixesAndPatterns) {
  const std::vector<SelectCase> cases = {
      {{},
       {"road_success", "road_success_twice", "road_fails", "updater_installer_crashes",
        "launcher_setup_crashes", "backup_of_the_default_data_folder", "signed_road"},
       {}},
      // A whole name is that scenario, not the others that begin with it.
      {{"road_success"}, {"road_success"}, {}},
      // A beginning, with or without the star.
      {{"road_"}, {"road_success", "road_success_twice", "road_fails"}, {}},
      {{"road_*"}, {"road_success", "road_success_twice", "road_fails"}, {}},
      {{"backup_of_the_default"}, {"backup_of_the_default_data_folder"}, {}},
      // Patterns anywhere in the name.
      {{"*_crashes"}, {"updater_installer_crashes", "launcher_setup_crashes"}, {}},
      {{"*road*"}, {"road_success", "road_success_twice", "road_fails", "signed_road"}, {}},
      {{"road_?ails"}, {"road_fails"}, {}},
      {{"*success*twice"}, {"road_success_twice"}, {}},
      // Several, in the table's order, each once.
      {{"signed_road", "road_fails", "road_*"},
       {"road_success", "road_success_twice", "road_fails", "signed_road"},
       {}},
      // What chooses nothing is named; a pattern is for the whole name.
      {{"crashes"}, {}, {"crashes"}},
      {{"*_crash"}, {}, {"*_crash"}},
      {{"road_fails", "nothing_*"}, {"road_fails"}, {"nothing_*"}},
      {{""}, {}, {""}},
  };
  for (const SelectCase& test : cases) {
    const Selection selection = Select(Table(), test.only);
    std::string given;
    for (const std::string& name : test.only) given += "'" + name + "' ";
    EXPECT_EQ(Names(selection.chosen), test.chosen) << given;
    EXPECT_EQ(selection.unmatched, test.unmatched) << given;
  }
}

TEST(KitChoice, WithoutADesktopWhatNeedsAWindowIsSkipped) {
  Scenario watching = Named("updater_copies_without_windows");
  watching.watchWindows = true;
  Scenario prompting = Named("road_installer_succeeds");
  prompting.expected.prompt = ShippedPrompt();
  prompting.atPrompt = PromptChoice::kRestartLater;
  Scenario closing = Named("updater_closes_the_product");
  closing.running = {RunningProgram{u"old\\Zelquor.exe", {}, u"ZelquorMainFrameClass"}};
  Scenario windowless = Named("road_child_code_reaches_the_updater");
  windowless.running = {RunningProgram{u"old\\Zelquor.exe"}};
  KitPlaces places;
  for (const bool desktop : {false, true}) {
    places.windowWatchWorks = desktop;
    for (const Scenario* scenario : {&watching, &prompting, &closing}) {
      const char* why = WhyNotRunHere(*scenario, Windows::k64BitBuild, places);
      if (desktop) {
        EXPECT_EQ(why, nullptr) << scenario->name << ": " << why;
      } else {
        ASSERT_NE(why, nullptr) << scenario->name;
        EXPECT_NE(std::string(why).find("no desktop"), std::string::npos) << why;
      }
    }
    EXPECT_EQ(WhyNotRunHere(windowless, Windows::k64BitBuild, places), nullptr);
  }
}

// 32-bit Windows runs the real setups' 32-bit set, kit\setups\x86; a kit made without it says so
// there, and 64-bit Windows still runs the 64-bit set beside it.
TEST(KitChoice, ThirtyTwoBitWindowsRunsTheThirtyTwoBitSetups) {
  Scenario real = Named("real_setup_road_hands_over");
  StandIn setup;
  setup.name = u"{setup}";
  setup.realSetup = u"hands_over.exe";
  real.files = {setup};
  const fs::path setups = fs::path(testing::TempDir()) / "kit-choice-setups";
  fs::remove_all(setups);
  fs::create_directories(setups);
  KitPlaces places;
  places.windowWatchWorks = true;
  places.realSetups = setups;
  struct Case {
    bool x86Made;
    Windows windows;
    fs::path runs;  // "" where it is not run
  };
  for (const Case& c : {Case{false, Windows::k32Bit, ""}, Case{false, Windows::kWow64, setups},
                        Case{true, Windows::k32Bit, setups / "x86"},
                        Case{true, Windows::kWow64, setups},
                        Case{true, Windows::k64BitBuild, setups}}) {
    if (c.x86Made) fs::create_directories(setups / "x86");
    const char* why = WhyNotRunHere(real, c.windows, places);
    EXPECT_EQ(RealSetupsIn(places, c.windows), c.runs) << WindowsName(c.windows);
    if (c.runs.empty()) {
      ASSERT_NE(why, nullptr);
      EXPECT_STREQ(why, "the kit was made without the 32-bit real setup programs");
    } else {
      EXPECT_EQ(why, nullptr) << WindowsName(c.windows) << ": " << why;
    }
  }
  fs::remove_all(setups);
}

TEST(KitChoice, EachRunGetsAReportFolderOfItsOwn) {
  std::tm now = {};
  now.tm_year = 2025 - 1900;
  now.tm_mon = 2;
  now.tm_mday = 7;
  now.tm_hour = 9;
  now.tm_min = 5;
  now.tm_sec = 3;
  std::set<fs::path> there;
  const auto make = [&there](const fs::path& folder) { return there.insert(folder).second; };
  const fs::path kit = "C:/kit";
  EXPECT_EQ(NewReportFolder(kit, now, make), kit / "report-2025-03-07-090503");
  // A second run in the same second does not write over the first one's reports.
  EXPECT_EQ(NewReportFolder(kit, now, make), kit / "report-2025-03-07-090503-2");
  EXPECT_EQ(NewReportFolder(kit, now, make), kit / "report-2025-03-07-090503-3");
  // A folder that can never be made ends the search instead of looping.
  EXPECT_EQ(NewReportFolder(kit, now, [](const fs::path&) { return false; }), fs::path());
}

TEST(KitChoice, AnAdministratorAsTheProgramsNeedOne) {
  struct Case {
    bool elevated;
    Elevation type;
    bool inAdministrators;
    bool runs;
  };
  const std::vector<Case> cases = {
      {true, Elevation::kFull, true, true},        // "Run as administrator" with UAC on
      {false, Elevation::kLimited, false, false},  // an administrator's filtered token
      {false, Elevation::kLimited, true, false},   // (its group is for denying only)
      {true, Elevation::kDefault, true, true},     // UAC off, as on hosted CI runners
      {false, Elevation::kDefault, true, true},    // UAC off, elevation not reported
      {false, Elevation::kDefault, false, false},  // a standard user
  };
  for (const Case& test : cases) {
    EXPECT_EQ(RunsAsTheProgramsNeed(test.elevated, test.type, test.inAdministrators), test.runs)
        << test.elevated << " " << static_cast<int>(test.type) << " " << test.inAdministrators;
  }
}

}  // namespace

// Only a person who restarts at the prompt restarts Windows, Enter too (the default button): those
// run with --restart alone; on Windows the machine would restart under a run that did not ask.
TEST(KitChoice, WhatRestartsWindowsRunsOnlyWithRestart) {
  struct Case {
    PromptChoice choice;
    bool restarts;
  };
  for (const Case& c : {Case{PromptChoice::kNone, false}, Case{PromptChoice::kRestartLater, false},
                        Case{PromptChoice::kRestartNow, true}, Case{PromptChoice::kEnter, true}}) {
    Scenario scenario = Named("updater_at_the_prompt");
    scenario.atPrompt = c.choice;
    EXPECT_EQ(RestartsWindows(scenario), c.restarts) << static_cast<int>(c.choice);
    KitPlaces places;
    places.windowWatchWorks = true;
    for (const bool allowed : {false, true}) {
      places.restartAllowed = allowed;
      const char* why = WhyNotRunHere(scenario, Windows::k64BitBuild, places);
      EXPECT_EQ(why != nullptr, c.restarts && !allowed) << static_cast<int>(c.choice) << " " << (why ? why : "");
    }
  }
}

// The guide and the kit's README name how many scenarios restart Windows: the table's count.
TEST(KitChoice, TheGuideCountsTheScenariosThatRestartWindows) {
  std::size_t restarting = 0;
  for (const Scenario& scenario : AllScenarios()) restarting += RestartsWindows(scenario);
  const std::vector<std::string> words = {"no",  "one",   "two",   "three", "four", "five",
                                          "six", "seven", "eight", "nine",  "ten"};
  ASSERT_LT(restarting, words.size());
  for (const char* page : {"docs/test-kit.md", "scripts/release_test_kit_readme.txt"}) {
    std::ifstream file(std::string(ZELQUOR_SOURCE_DIR) + "/" + page);
    ASSERT_TRUE(file) << page;
    const std::string text((std::istreambuf_iterator<char>(file)), {});
    std::size_t said = 0;
    // Every "the N that restart Windows", a line's break between the words too.
    const std::regex count(R"(\b(\w+)\s+that\s+restart\s+Windows)");
    for (auto found = std::sregex_iterator(text.begin(), text.end(), count);
         found != std::sregex_iterator(); ++found, ++said) {
      EXPECT_EQ((*found)[1].str(), words[restarting]) << page << ": " << found->str();
    }
    EXPECT_GT(said, 0u) << page << " does not say how many restart Windows";
  }
}
