// The check's rules over recorded process trees: each rule fires on the tree of the setup program
// the guide warns against, and stays silent on the one that does it right.
#include "tests/kit/setup_check_rules.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Builds process trees by hand with Tree, wraps them as RecordedRun values and compares what
// BrokenRules, DescribeRun, FailureNotMade, NothingToJudge and ReadRun make of them; no process is
// started. The small functions below each return a fresh run, and several suites use the same
// ones, so a changed time or code in one tree can move expectations in more than one table. What a
// tree means lies in the order of its times: who was still running when the setup program ended,
// and when ZelquorInstaller ended.
constexpr unsigned long kLauncher = 100;
// The expected texts further down spell this out as "setupX64.exe (id 200)", so a new value here
// must be carried into those strings as well.
constexpr unsigned long kSetup = 200;

// A run: ZelquorInstaller (id 100) starts setupX64.exe (id 200) at 10 ms.
struct Tree {
  RecordedRun run;
  // ZelquorInstaller is added first because processes[0] of a RecordedRun has to be it. Its
  // parent, 4, is the id of no process in these trees, which makes it the root.
  explicit Tree(double launcherEnd, unsigned long launcherCode, double setupEnd,
                unsigned long setupCode, Subsystem setupSubsystem = Subsystem::kGui) {
    run.fromOwnFolder = true;
    Add(kLauncher, 4, "C:\\check\\ZelquorInstaller.exe", 0, launcherEnd, launcherCode);
    // Add marks each process as a GUI program, so the wanted subsystem can be set only after it,
    // through the reference it returns.
    Add(kSetup, kLauncher, "C:\\check\\setupX64.exe", 10, setupEnd, setupCode).subsystem =
        setupSubsystem;
  }
  // The reference points into run.processes and the next Add may move the vector's elements, so
  // use it within the same statement, as the callers here do.
  WatchedProcess& Add(unsigned long id, unsigned long parent, const char* image, double start,
                      double end, unsigned long code) {
    WatchedProcess p;
    p.id = id;
    p.parentId = parent;
    p.image = image;
    p.subsystem = Subsystem::kGui;
    p.startMs = start;
    // A negative end, such as -1, records a process still running when the watch ended, and endMs
    // then keeps that negative value. An end of 0 counts as ended at 0 ms.
    p.ended = end >= 0;
    p.endMs = end;
    p.exitCode = code;
    p.seenByJob = true;
    run.processes.push_back(p);
    return run.processes.back();
  }
  // Returns the tree so that a run can be written in one expression. Taking .run from the returned
  // reference copies the run out before the temporary Tree is gone.
  Tree& Msiexec(unsigned long id, unsigned long parent, double start, double end,
                unsigned long code) {
    Add(id, parent, "C:\\windows\\system32\\msiexec.exe", start, end, code);
    return *this;
  }
};

// Takes the run by value, so the caller's own stays as it was and both can go into one check.
// Times and codes are left alone: the two then differ only in where they were started from.
RecordedRun Elsewhere(RecordedRun run) {
  run.fromOwnFolder = false;
  run.currentFolder = "C:\\elsewhere";
  return run;
}

// Waits for msiexec, which fails, and passes its code on: the right way.
RecordedRun WaitsAndPasses() {
  // msiexec ends at 2900, the setup program at 3000 and ZelquorInstaller at 3100, all three with
  // 1603, so nothing is lost on the way.
  return Tree(3100, 1603, 3000, 1603).Msiexec(300, kSetup, 50, 2900, 1603).run;
}

// Hands the package over and ends at once; msiexec, followed, fails.
RecordedRun HandsOver() { return Tree(5010, 1603, 80, 0).Msiexec(300, kSetup, 50, 5000, 1603).run; }

RecordedRun WaitsWithoutPassing() {
  // The same times as in WaitsAndPasses, but the setup program ends with 0 after msiexec's 1603,
  // and ZelquorInstaller can only report that 0.
  return Tree(3100, 0, 3000, 0).Msiexec(300, kSetup, 50, 2900, 1603).run;
}

// The second stage (id 300) starts at 200, before the setup program ends at 300, and is what is
// left to follow. It starts msiexec at 600 and ends at 690 without waiting, so ZelquorInstaller
// ends at 700 with 0 while msiexec runs on until 9000 and fails.
RecordedRun TwoStages() {
  Tree tree(700, 0, 300, 0);
  tree.Add(300, kSetup, "C:\\Temp\\ZelquorSetup\\hands_over.exe", 200, 690, 0);
  return tree.Msiexec(400, 300, 600, 9000, 1603).run;
}

// The helper and msiexec are both children of the setup program and both still running when it
// ends at 200. The helper started first, at 100 against 120, and ZelquorInstaller ends 10 ms after
// it with its 0, although msiexec had already failed with 1603 at 2000.
RecordedRun HelperFirst() {
  Tree tree(3110, 0, 200, 0);
  tree.Add(300, kSetup, "C:\\check\\helper.exe", 100, 3100, 0);
  return tree.Msiexec(400, kSetup, 120, 2000, 1603).run;
}

// The hand-over to an installer that fails at once: gone before the setup program ends.
// (With its own 0 the same tree is a failure reported as a success, which names the race.)
RecordedRun LostHandOver() { return Tree(170, 1, 160, 1).Msiexec(300, kSetup, 100, 150, 1619).run; }

// The installation succeeds at 2000. The product starts at 2050, before the setup program ends at
// 2100, and is then the one child still running. ZelquorInstaller ends right after it, at 9010,
// with the product's own 42.
RecordedRun StartsTheProduct() {
  Tree tree(9010, 42, 2100, 0);
  tree.Msiexec(300, kSetup, 100, 2000, 0);
  tree.Add(400, kSetup, "C:\\Program Files\\Zelquor\\Zelquor.exe", 2050, 9000, 42).closedByCheck =
      true;
  return tree.run;
}

// 3010 is Windows Installer's code for a success that still needs a restart. Here it reaches
// ZelquorInstaller's own exit code, which is what the restart rule looks for.
RecordedRun PassesARestartRequestOn() {
  return Tree(3100, 3010, 3000, 3010).Msiexec(300, kSetup, 50, 2900, 3010).run;
}

// The setup program turns msiexec's 3010 into 0. As 3010 is a success, this must count neither as
// a lost failure nor as a restart code passed on.
RecordedRun SuppressesTheRestart() {
  return Tree(3100, 0, 3000, 0).Msiexec(300, kSetup, 50, 2900, 3010).run;
}

// As Wine runs them: msiexec ends a tenth of a second after its start, long before the setup
// program that waited for it.
RecordedRun SuppressesTheRestartQuickly() {
  // msiexec is gone at 200, before the setup program ends at 300, as in LostHandOver. The order of
  // the ends alone must therefore not be taken for a lost race.
  return Tree(400, 0, 300, 0).Msiexec(300, kSetup, 100, 200, 3010).run;
}

// StartsTheProduct with a short msiexec: it ends at 300, the product starts at 360 and the setup
// program ends at 400. The product is still what gets followed, and the early end of msiexec must
// not be read as a hand-over race.
RecordedRun StartsTheProductQuickly() {
  Tree tree(8400, 42, 400, 0);
  tree.Msiexec(300, kSetup, 200, 300, 0);
  tree.Add(400, kSetup, "C:\\Program Files\\Zelquor\\Zelquor.exe", 360, 8400, 42).closedByCheck =
      true;
  return tree.run;
}

// The same hand-over, from another folder: Wine's msiexec cannot open a package named relatively.
RecordedRun HandsOverRelativelyElsewhere() {
  // The setup program behaves as in HandsOverSucceeds, ending with 0 at 80, but msiexec ends with
  // 2 after 340 ms. Only the two runs together show that the folder makes the difference.
  return Elsewhere(Tree(400, 2, 80, 0).Msiexec(300, kSetup, 50, 390, 2).run);
}

RecordedRun HandsOverSucceeds() {
  return Tree(5010, 0, 80, 0).Msiexec(300, kSetup, 50, 5000, 0).run;
}

// One rule tried on one check. The runs are handed to BrokenRules together, since a rule such as
// the one about the current folder needs two runs to compare.
struct Case {
  const char* rule;
  // Together with the rule and the outcome this forms the test's name, so no two cases may share
  // all three.
  const char* tree;
  std::vector<RecordedRun> runs;
  bool fires;
};

// Each rule in the table has at least one case where it fires and one where it stays silent, so a
// rule that fired on everything or on nothing would be caught. Keep both kinds when adding a rule.
// A case looks at its own rule alone: HelperFirst breaks two rules and appears once for each.
std::vector<Case> Cases() {
  return {
      {"failure reported as a success",
       "waits without passing the code",
       {WaitsWithoutPassing()},
       true},
      {"failure reported as a success", "helper followed", {HelperFirst()}, true},
      {"failure reported as a success", "waits and passes the code", {WaitsAndPasses()}, false},
      {"failure reported as a success", "hands over", {HandsOver()}, false},
      {"success reported as a failure", "starts the product", {StartsTheProduct()}, true},
      {"success reported as a failure", "suppresses the restart", {SuppressesTheRestart()}, false},
      {"result reported before the installation ended", "two stages", {TwoStages()}, true},
      {"result reported before the installation ended", "hands over", {HandsOver()}, false},
      {"helper followed in place of the installer", "helper first", {HelperFirst()}, true},
      {"helper followed in place of the installer", "two stages", {TwoStages()}, false},
      {"helper followed in place of the installer",
       "starts the product",
       {StartsTheProduct()},
       false},
      {"hand-over race", "installer failing at once", {LostHandOver()}, true},
      {"hand-over race", "waits without passing the code", {WaitsWithoutPassing()}, false},
      {"hand-over race", "hands over", {HandsOver()}, false},
      {"hand-over race",
       "waits and passes a quick failure",
       {Tree(170, 1619, 160, 1619).Msiexec(300, kSetup, 100, 150, 1619).run},
       false},
      {"hand-over race",
       "suppresses the restart of a quick msiexec",
       {SuppressesTheRestartQuickly()},
       false},
      {"hand-over race",
       "starts the product after a quick msiexec",
       {StartsTheProductQuickly()},
       false},
      {"success reported as a failure",
       "starts the product after a quick msiexec",
       {StartsTheProductQuickly()},
       true},
      {"program left running at the end",
       "starts the product after a quick msiexec",
       {StartsTheProductQuickly()},
       true},
      {"console program", "console setup", {Tree(100, 0, 90, 0, Subsystem::kConsole).run}, true},
      {"console program", "GUI setup", {Tree(100, 0, 90, 0).run}, false},
      {"program left running at the end", "starts the product", {StartsTheProduct()}, true},
      {"program left running at the end", "helper first", {HelperFirst()}, false},
      {"program left running at the end", "two stages", {TwoStages()}, false},
      {"files found from the current folder",
       "package named relatively",
       {HandsOverSucceeds(), HandsOverRelativelyElsewhere()},
       true},
      {"files found from the current folder",
       "package named by its path",
       {HandsOverSucceeds(), Elsewhere(HandsOverSucceeds())},
       false},
      {"restart code", "passes 3010 on", {PassesARestartRequestOn()}, true},
      {"restart code", "suppresses the restart", {SuppressesTheRestart()}, false},
  };
}

class RuleCase : public testing::TestWithParam<Case> {};

TEST_P(RuleCase, FiresOnlyWhereBroken) {
  const Case& c = GetParam();
  const std::vector<std::string> names = RuleNames();
  // A misspelt rule would match no finding, and a case that expects silence would then pass
  // without testing anything. Checking the name against RuleNames first prevents that.
  ASSERT_NE(std::find(names.begin(), names.end(), c.rule), names.end()) << c.rule;
  const std::vector<Finding> findings = BrokenRules(c.runs);
  // Findings of other rules on the same tree are ignored here; RuleOrder below compares whole
  // lists.
  const bool fired = std::any_of(findings.begin(), findings.end(),
                                 [&](const Finding& f) { return f.rule == c.rule; });
  EXPECT_EQ(fired, c.fires) << c.rule << " on " << c.tree;
}

INSTANTIATE_TEST_SUITE_P(Rules, RuleCase, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                           // GoogleTest takes only letters, digits and underscores in a
                           // parameter's name, so the rest is replaced. "restart code", silent, on
                           // "suppresses the restart" becomes
                           // restart_code_silent_on_suppresses_the_restart.
                           std::string name = std::string(info.param.rule) + "_" +
                                              (info.param.fires ? "fires_on_" : "silent_on_") +
                                              info.param.tree;
                           for (char& c : name) {
                             // The cast is needed because std::isalnum is undefined for a negative
                             // char.
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

// The setups done right break no rule at all, from either folder.
TEST(SetupCheckRules, RightSetupsBreakNothing) {
  // Two of these runs end with 1603: a failure that is reported as one breaks no rule, and as it
  // is the same from both folders it is no difference between them either.
  for (const RecordedRun& run :
       {WaitsAndPasses(), HandsOver(), SuppressesTheRestart(), SuppressesTheRestartQuickly()}) {
    EXPECT_TRUE(BrokenRules({run, Elsewhere(run)}).empty()) << DescribeRun(run);
  }
}

// The report names msiexec's code where the setup program hid it, and what was followed.
TEST(SetupCheckRules, ReportShowsTheInstallersCode) {
  const std::vector<Finding> findings = BrokenRules({WaitsWithoutPassing()});
  // Stops the test on an empty list, as findings[0] is read next.
  ASSERT_FALSE(findings.empty());
  EXPECT_EQ(findings[0].what,
            "msiexec.exe (id 300) ended with 1603 (0x643); ZelquorInstaller ended with 0.");
  EXPECT_EQ(findings[0].section, "#a-failure-reported-as-a-success");
  // In HelperFirst the process followed and the process that installed are different ones, so the
  // report has to name both.
  const std::string report = DescribeRun(HelperFirst());
  EXPECT_NE(report.find("it followed: helper.exe (id 300)"), std::string::npos) << report;
  EXPECT_NE(report.find("the installation: msiexec.exe (id 400) ended with 1603"),
            std::string::npos)
      << report;
}

// Where several rules fire, the one that explains the lost result comes first, and each mend fits
// what this setup program did: never one it already follows.
struct OrderCase {
  // Used as the test's name unchanged, so it may hold only letters, digits and underscores.
  const char* tree;
  RecordedRun run;
  std::vector<std::string> rules;  // in the report's order
  // Needs one entry for each entry in rules, since the lists are compared whole. A shorter start
  // leaves the rest of that mend unchecked.
  std::vector<std::string> mends;  // the start of each finding's mend
};

// Waits for msiexec and passes its 1603 on, but leaves a helper running at its end, which
// ZelquorInstaller follows.
RecordedRun WaitsAndPassesWithAHelperLeft() {
  // When the setup program ends at 3000, msiexec has been gone since 2900 and only the helper
  // still runs, until 4000. ZelquorInstaller then ends at 4010 with the helper's 0, although the
  // setup program itself ended with 1603.
  Tree tree(4010, 0, 3000, 1603);
  tree.Add(300, kSetup, "C:\\check\\helper.exe", 100, 4000, 0);
  return tree.Msiexec(400, kSetup, 120, 2900, 1603).run;
}

// The same hand-over, on a machine where msiexec outlives the helper: ZelquorInstaller ends while
// msiexec still installs, and the helper it followed is the one cause.
RecordedRun HelperFirstOnASlowMachine() {
  // Differs from HelperFirst only in msiexec's end, 3800 in place of 2000, which is 690 ms after
  // ZelquorInstaller's. The rule about a result reported too early is still not expected, as that
  // would name one cause twice.
  Tree tree(3110, 0, 200, 0);
  tree.Add(300, kSetup, "C:\\check\\helper.exe", 100, 3100, 0);
  return tree.Msiexec(400, kSetup, 120, 3800, 1603).run;
}

class RuleOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(RuleOrder, NamesTheCauseFirstWithAMendThatFits) {
  const OrderCase& c = GetParam();
  const std::vector<Finding> findings = BrokenRules({c.run});
  std::vector<std::string> rules;
  std::vector<std::string> mends;
  for (std::size_t i = 0; i < findings.size(); ++i) {
    rules.push_back(findings[i].rule);
    // Cuts each mend to the length of the expected start. A finding beyond the expected ones gives
    // an empty string, so the lists differ in length and the comparison below fails.
    const std::size_t length = i < c.mends.size() ? c.mends[i].size() : 0;
    mends.push_back(findings[i].mend.substr(0, length));
    // The race can also be named inside the finding of another rule, which the comparison of rule
    // names would not notice. None of these trees is a lost hand-over, so the words may appear
    // nowhere.
    EXPECT_EQ(findings[i].what.find("lost the race"), std::string::npos) << findings[i].what;
  }
  EXPECT_EQ(rules, c.rules) << c.tree;
  EXPECT_EQ(mends, c.mends) << c.tree;
}

// Left without a full stop because the cases add their own ending, either "." or a colon and what
// the setup program already does right. "(above)" holds only while the finding about the cause
// comes first.
const char kMendTheFollowed[] =
    "Mend what ZelquorInstaller followed in the installer's place (above)";

// Both helper trees share the same two rules, but the second mend differs: in HelperFirst the
// setup program may hand over as it does, while in WaitsAndPassesWithAHelperLeft it already ends
// with the installer's code.
INSTANTIATE_TEST_SUITE_P(
    Trees, RuleOrder,
    testing::Values(
        OrderCase{"helper_first_hands_over",
                  HelperFirst(),
                  {"helper followed in place of the installer", "failure reported as a success"},
                  {"End helper.exe (id 300) before setupX64.exe (id 200) ends, or do not start it",
                   std::string(kMendTheFollowed) +
                       ": setupX64.exe (id 200) hands over and ends at once, as it may."}},
        OrderCase{"helper_first_on_a_slow_machine",
                  HelperFirstOnASlowMachine(),
                  {"helper followed in place of the installer", "failure reported as a success"},
                  {"End helper.exe (id 300) before setupX64.exe (id 200) ends, or do not start it",
                   kMendTheFollowed}},
        OrderCase{"waits_and_passes_with_a_helper_left",
                  WaitsAndPassesWithAHelperLeft(),
                  {"helper followed in place of the installer", "failure reported as a success"},
                  {"End helper.exe (id 300) before setupX64.exe (id 200) ends",
                   std::string(kMendTheFollowed) +
                       ": setupX64.exe (id 200) already ends with the installer's code."}},
        OrderCase{"starts_the_product",
                  StartsTheProduct(),
                  {"program left running at the end", "success reported as a failure"},
                  {"Start nothing at the end", std::string(kMendTheFollowed) + "."}},
        OrderCase{"waits_without_passing",
                  WaitsWithoutPassing(),
                  {"failure reported as a success"},
                  {"End with the installer's code: setupX64.exe (id 200) waits for msiexec.exe (id "
                   "300) but ends with 0"}},
        OrderCase{
            "second_stage_that_does_not_wait",
            TwoStages(),
            {"result reported before the installation ended", "failure reported as a success"},
            {"Make hands_over.exe (id 300), your second stage, wait for msiexec.exe (id 400) "
             "and end with its code.",
             kMendTheFollowed}}),
    [](const testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.tree); });

// A failure run: the package swapped for the kit's failing one. It is named in its findings, and
// a failure that came through is no difference between runs.
RecordedRun Failing(RecordedRun run) {
  // Only labels the run and changes no code in it: the tree passed in decides whether the
  // installation failed. The text reappears in findings as "With ...: ".
  run.failure = "product.msi swapped for the kit's failing package";
  return run;
}

// Ignores msiexec's code just as WaitsWithoutPassing does, but with a 0 on both sides nothing
// shows.
RecordedRun WaitsWithoutPassingASuccess() {
  return Tree(3100, 0, 3000, 0).Msiexec(300, kSetup, 50, 2900, 0).run;
}

TEST(SetupCheckRules, FailureRunFindsWhatASucceedingPackageHides) {
  const RecordedRun good = WaitsWithoutPassingASuccess();
  // The baseline: both ordinary runs are silent, so the finding below can come only from the
  // failure run added to them.
  EXPECT_TRUE(BrokenRules({good, Elsewhere(good)}).empty());
  const std::vector<Finding> findings =
      BrokenRules({good, Elsewhere(good), Failing(WaitsWithoutPassing())});
  // Exactly one finding also means that the failure run, whose msiexec code differs from the
  // others, is not taken for a difference between folders.
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].rule, "failure reported as a success");
  // A position of 0 means that the text begins with these words; what follows them is left open.
  EXPECT_EQ(findings[0].what.find("With product.msi swapped for the kit's failing package: "
                                  "msiexec.exe (id 300) ended with 1603"),
            0u)
      << findings[0].what;
}

TEST(SetupCheckRules, FailureRunThatCameThroughBreaksNothing) {
  const RecordedRun good = Tree(3100, 0, 3000, 0).Msiexec(300, kSetup, 50, 2900, 0).run;
  // ZelquorInstaller ends with 0 in two runs and with 1603 in the third, and that difference must
  // not be reported.
  EXPECT_TRUE(BrokenRules({good, Elsewhere(good), Failing(WaitsAndPasses())}).empty());
}

struct NotMadeCase {
  const char* tree;
  RecordedRun run;
  std::string why;  // "" when the failure was made
};

class FailureRun : public testing::TestWithParam<NotMadeCase> {};

// The installer's code decides, not ZelquorInstaller's: a run whose 1603 was lost on the way still
// counts as a failure that was made, while a 3010 does not.
TEST_P(FailureRun, IsMadeOnlyWhenTheInstallationFailed) {
  EXPECT_EQ(FailureNotMade(GetParam().run), GetParam().why) << GetParam().tree;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, FailureRun,
    testing::Values(
        NotMadeCase{"msiexec_failed", Failing(WaitsAndPasses()), ""},
        NotMadeCase{"msiexec_failed_and_the_code_was_lost", Failing(WaitsWithoutPassing()), ""},
        NotMadeCase{
            "the_swapped_package_was_not_installed", Failing(WaitsWithoutPassingASuccess()),
            "msiexec.exe (id 300) ended with 0: the installation did not fail, so the setup "
            "program did not install what was made to fail"},
        NotMadeCase{"a_restart_is_no_failure",
                    Failing(Tree(3100, 0, 3000, 0).Msiexec(300, kSetup, 50, 2900, 3010).run),
                    "msiexec.exe (id 300) ended with 3010 (0xBC2): the installation did not fail, "
                    "so the setup program did not install what was made to fail"}),
    [](const testing::TestParamInfo<NotMadeCase>& info) { return std::string(info.param.tree); });

// What makes a run show nothing to judge, and what does not.
struct NothingCase {
  const char* tree;
  RecordedRun run;
  bool launcherSigned;
  ProgramFile::Kind setupKind;
  std::string says;  // a part of the message; "" when there is something to judge
  bool runs32Bit = false;
  // The cases fill these fields by position, so a new field belongs at the end, with a default.
  std::string notSaid = "";  // what the message must not say
};

// The setup program runs from 10 to 100 ms and starts nothing, which the message gives as 0.1 s.
// Whether the machine changed is then all that decides if there is something to judge.
RecordedRun EndsAtOnce(bool changed) {
  RecordedRun run = Tree(150, 0, 100, 0).run;
  run.changedTheMachine = changed;
  return run;
}

RecordedRun NoSetupStarted(bool withBox) {
  RecordedRun run;
  run.fromOwnFolder = true;
  Tree tree(0, 0, 0, 0);
  // Borrows ZelquorInstaller's entry from a throwaway tree and leaves the setup program's behind,
  // so the run holds a single process.
  run.processes.push_back(tree.run.processes[0]);
  // 193 is the Windows error for a file that is not a valid program, in keeping with the box
  // below.
  run.processes[0].exitCode = 193;
  if (withBox)
    run.boxes.push_back({"ZelquorInstaller.exe", "Error", "Bad EXE format for C:\\x.", true});
  return run;
}

class NothingToJudgeCase : public testing::TestWithParam<NothingCase> {};

TEST_P(NothingToJudgeCase, SaysWhyOrNothing) {
  const NothingCase& c = GetParam();
  ProgramFile setup;
  // Only the kind is set; the other fields keep their defaults.
  setup.kind = c.setupKind;
  const std::string said = NothingToJudge(c.run, c.launcherSigned, setup, c.runs32Bit);
  // An empty text is found at position 0 of any message, so a search would pass whatever was said.
  // Silence has to be compared exactly.
  if (c.says.empty()) {
    EXPECT_EQ(said, "") << c.tree;
  } else {
    EXPECT_NE(said.find(c.says), std::string::npos) << c.tree << ": " << said;
  }
  // For the same reason an empty notSaid is skipped: the search would find it every time and the
  // check would fail.
  if (!c.notSaid.empty()) {
    EXPECT_EQ(said.find(c.notSaid), std::string::npos) << c.tree << ": " << said;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, NothingToJudgeCase,
    testing::Values(
        NothingCase{"started_no_installer_and_changed_nothing", EndsAtOnce(false), false,
                    ProgramFile::Kind::kX64,
                    "setupX64.exe (id 200) ended with 0 after 0.1 s having started no installer"},
        NothingCase{"a_32_bit_setupX64_that_ran_nothing", EndsAtOnce(false), false,
                    ProgramFile::Kind::kX86,
                    "It is a 32-bit program, which this Windows may not run"},
        // From a 32-bit kit 32-bit programs surely run: the bitness is not why nothing ran.
        NothingCase{"a_32_bit_setupX64_that_ran_nothing_where_32_bit_runs", EndsAtOnce(false),
                    false, ProgramFile::Kind::kX86, "nothing was installed.", true, "32-bit"},
        NothingCase{"installed_by_itself", EndsAtOnce(true), false, ProgramFile::Kind::kX64, ""},
        NothingCase{"failed_by_itself", Tree(150, 1603, 100, 1603).run, false,
                    ProgramFile::Kind::kX64, ""},
        NothingCase{"ran_msiexec", WaitsAndPasses(), false, ProgramFile::Kind::kX64, ""},
        NothingCase{"no_setup_with_the_shells_box", NoSetupStarted(true), true,
                    ProgramFile::Kind::kX64,
                    "ZelquorInstaller started no setup program (it ended with 193): "
                    "ZelquorInstaller.exe showed \"Error\": Bad EXE format for C:\\x. (the check "
                    "closed it)."},
        NothingCase{"no_setup_from_a_signed_launcher", NoSetupStarted(false), true,
                    ProgramFile::Kind::kX64, "A signed release's ZelquorInstaller runs only"},
        NothingCase{"no_setup_from_an_unsigned_launcher", NoSetupStarted(false), false,
                    ProgramFile::Kind::kX64, "Windows did not run it", false, "signed"},
        // A process the job named but the check could not open may have been the setup program.
        NothingCase{"no_setup_seen_but_a_process_unseen",
                    [] {
                      // With one process unaccounted for, the message must not claim that Windows
                      // did not run the setup program, as it does for the same run without it.
                      RecordedRun run = NoSetupStarted(false);
                      run.unseen = 1;
                      return run;
                    }(),
                    false, ProgramFile::Kind::kX64,
                    "the job named 1 more process(es) of the run that had ended before the check "
                    "could look at them",
                    false, "Windows did not run it"}),
    [](const testing::TestParamInfo<NothingCase>& info) { return std::string(info.param.tree); });

// A custom-action server that msiexec starts is not the installation; the first msiexec is.
TEST(SetupCheckRules, MsiexecsOwnChildIsNotTheInstaller) {
  RecordedRun run = HandsOver();
  Tree extra(0, 0, 0, 0);
  WatchedProcess server = extra.Add(301, 300, "C:\\windows\\system32\\msiexec.exe", 60, 4000, 0);
  // Putting the server at index 1 gives ZelquorInstaller, server (301), setup (200), msiexec
  // (300), hence the expected 3. Taking the first msiexec in the list would give 1, so the parent
  // has to be looked at. Inserting after begin() keeps ZelquorInstaller at index 0.
  run.processes.insert(run.processes.begin() + 1, server);
  EXPECT_EQ(ReadRun(run).installer, 3);
}

}  // namespace
