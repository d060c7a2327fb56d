// The rules that make a scenario's signed view. That each view gives the scenario's outcome is
// proven by running it (scenario_simulated_test.cpp); here, that a view is a signed release's at
// all, signs what it must and nothing else, and that the scenarios a signed release would answer
// otherwise get none.
#include <gtest/gtest.h>

#include "tests/e2e/signed_view.h"

namespace {

StandIn File(std::u16string name, Signature signature = Signature::kNone) {
  StandIn file;
  file.name = std::move(name);
  file.signature = signature;
  return file;
}

StandIn NoProgram(std::u16string name) {
  StandIn file = File(std::move(name));
  file.notAProgram = true;
  return file;
}

Scenario With(std::vector<StandIn> files, bool signedRelease = false) {
  Scenario scenario{"fixture", ProgramUnderTest::kUpdater, {}, std::move(files), {7, {}, {}, {}}};
  scenario.signedRelease = signedRelease;
  return scenario;
}

struct Case {
  const char* what;
  Scenario scenario;
  bool hasView;
  std::vector<Signature> signatures;  // the view's files', in order
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

const Signature kNone = Signature::kNone;
const Signature kMaker = Signature::kMaker;

std::vector<Case> Cases() {
  StandIn launcher = File(u"ZelquorInstaller.exe");
  launcher.isLauncher = true;
  StandIn setup = File(u"{setup}");
  setup.package = u"product.msi";
  StandIn realSetup = File(u"installer.exe");
  realSetup.realSetup = u"installer.exe";
  StandIn moves = File(u"setup.exe");
  moves.triesToMove = true;
  StandIn signedMoves = File(u"setup.exe", kMaker);
  signedMoves.triesToMove = true;
  return {
      // A signed release's own unsigned or foreign programs are what it must refuse.
      {"a signed release's scenario is its own view",
       With({File(u"setup.exe"), File(u"other.exe", Signature::kOtherSigner), signedMoves}, true),
       true,
       {kNone, Signature::kOtherSigner, kMaker}},
      {"every program of an unsigned scenario gets the maker's signature, but its package",
       With({launcher, setup, File(u"child.exe"), NoProgram(u"product.msi"), realSetup}),
       true,
       {kMaker, kMaker, kMaker, kNone, kMaker}},
      {"a signature the scenario gives stays",
       With({File(u"setup.exe", Signature::kTampered), File(u"child.exe")}),
       true,
       {Signature::kTampered, kMaker}},
      {"none where the program under test runs a file that is no program",
       With({NoProgram(u"setup.exe"), File(u"ZelquorInstaller.exe")}),
       false,
       {}},
      {"none where the file that is no program is not the package a setup reads",
       With({setup, NoProgram(u"setup.exe")}),
       false,
       {}},
      {"none for an unsigned scenario whose installer tries to move its file",
       With({moves}),
       false,
       {}},
  };
}

class SignedViewRules : public testing::TestWithParam<Case> {};

TEST_P(SignedViewRules, MakeTheView) {
  const Case& c = GetParam();
  const SignedView view = SignedViewOf(c.scenario);
  ASSERT_EQ(view.scenario.has_value(), c.hasView);
  if (!c.hasView) {
    ASSERT_NE(view.whyNone, nullptr);
    EXPECT_STRNE(view.whyNone, "");
    return;
  }
  EXPECT_EQ(view.whyNone, nullptr);
  EXPECT_TRUE(view.scenario->signedRelease);
  EXPECT_STREQ(view.scenario->name, c.scenario.name);
  EXPECT_EQ(view.scenario->expected, c.scenario.expected);
  std::vector<Signature> signatures;
  for (const StandIn& file : view.scenario->files) signatures.push_back(file.signature);
  EXPECT_EQ(signatures, c.signatures);
}

INSTANTIATE_TEST_SUITE_P(Cases, SignedViewRules, testing::ValuesIn(Cases()));

}  // namespace
