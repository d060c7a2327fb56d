// What the test kit decides before it runs anything: which scenarios a person chose, which of them
// cannot run here and why, where the reports go, and whether it runs as the programs need. None of
// it asks Windows, so the host's tests try it too.
#pragma once

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/scenario.h"
#include "tests/kit/kit_scenario.h"

// A NAME of --only: with "*" or "?" a pattern for whole names; otherwise the scenario of that very
// name, or, when there is none, every scenario whose name begins with it.
bool PatternMatches(const std::string& pattern, const std::string& name);

struct Selection {
  std::vector<const Scenario*> chosen;  // in the table's order, each once
  std::vector<std::string> unmatched;   // the NAMEs that chose nothing
};
Selection Select(const std::vector<Scenario>& all, const std::vector<std::string>& only);

// Why the kit does not run the scenario in these Windows, or nullptr when it does.
const char* WhyNotRunHere(const Scenario& scenario, Windows windows, const KitPlaces& places);

bool UsesRealSetups(const Scenario& scenario);
// The person at the restart prompt chooses to restart: on Windows the machine restarts, so the kit
// runs it only with --restart, last. Enter counts, as it presses the default button, restart now.
bool RestartsWindows(const Scenario& scenario);
// The real setup programs of these Windows: 32-bit Windows runs the 32-bit set (realSetups\x86).
// Empty when the kit has none for them.
std::filesystem::path RealSetupsIn(const KitPlaces& places, Windows windows);
// The folder of kit\signed that holds the copies of that signature.
const char* SignatureFolder(Signature signature);

// The folder of a run's reports beside the kit: "report-YYYY-MM-DD-HHMMSS", with "-2", "-3"... when
// one of that name is there. `make` makes a folder and says false when it was there already; empty
// after a thousand of them.
std::filesystem::path NewReportFolder(
    const std::filesystem::path& kitFolder, const std::tm& now,
    const std::function<bool(const std::filesystem::path&)>& make);

// How the token the kit runs with stands, as GetTokenInformation tells it.
enum class Elevation { kDefault, kFull, kLimited };  // TokenElevationType 1, 2, 3
// Whether the kit runs with an administrator's rights, as the programs under test need: an
// elevated token, or with UAC off (no split token) one of the Administrators group.
bool RunsAsTheProgramsNeed(bool elevated, Elevation type, bool inAdministrators);
