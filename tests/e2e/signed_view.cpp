#include "tests/e2e/signed_view.h"

namespace {

// What the program under test runs is a file that is no program, which the shell fails to start
// with its error box. A signed release refuses such a file at its check, before the shell is asked.
// A file that a stand-in reads as its package is never run, and signs nothing.
bool RunsAFileThatIsNoProgram(const Scenario& scenario) {
  for (const StandIn& file : scenario.files) {
    if (!file.notAProgram) continue;
    bool aPackage = false;
    for (const StandIn& reader : scenario.files) aPackage = aPackage || reader.package == file.name;
    if (!aPackage) return true;
  }
  return false;
}

bool TriesToMoveAProgram(const Scenario& scenario) {
  for (const StandIn& file : scenario.files) {
    if (file.triesToMove) return true;
  }
  return false;
}

}  // namespace

SignedView SignedViewOf(const Scenario& scenario) {
  if (scenario.signedRelease) return {scenario};
  if (RunsAFileThatIsNoProgram(scenario)) {
    return {std::nullopt,
            "it runs a file that is no program, which a signed release refuses before the shell "
            "can show its error"};
  }
  if (TriesToMoveAProgram(scenario)) {
    return {std::nullopt,
            "it shows what an unsigned build leaves open: a running installer's file moved aside"};
  }
  Scenario view = scenario;
  view.signedRelease = true;
  for (StandIn& file : view.files) {
    if (!file.notAProgram && file.signature == Signature::kNone) file.signature = Signature::kMaker;
  }
  return {view};
}
