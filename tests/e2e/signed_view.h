// A scenario as it must run against a signed release's programs: the test kit shipped inside a
// signed release has only programs that require the maker's signature of what they run.
#pragma once

#include <optional>

#include "tests/e2e/scenario.h"

struct SignedView {
  // The scenario for a signed release's programs; empty when it has none.
  std::optional<Scenario> scenario;
  // Why it has none, in one line for the kit's report; nullptr when it has one.
  const char* whyNone = nullptr;
};

// A scenario of a signed release is its own view. Any other gets a signed release's programs and
// the maker's signature on each program it places unsigned (stand-ins, the launcher, real setups;
// not files that are no program), so that it gives the same outcome; the view keeps the
// scenario's name and expected outcome. A view may ask for a signature that a kit lacks (another
// signer's): the kit decides that, as it knows what it holds.
SignedView SignedViewOf(const Scenario& scenario);
