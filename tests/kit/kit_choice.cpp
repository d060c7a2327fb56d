#include "tests/kit/kit_choice.h"

#include <cstdio>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool HasWildcards(const std::string& pattern) {
  return pattern.find_first_of("*?") != std::string::npos;
}

bool Glob(const char* pattern, const char* name) {
  // The last "*" seen and where in the name it stood: a mismatch retries from one further on.
  const char* star = nullptr;
  const char* starName = nullptr;
  while (*name != '\0') {
    if (*pattern == '*') {
      star = pattern++;
      starName = name;
    } else if (*pattern == '?' || *pattern == *name) {
      ++pattern;
      ++name;
    } else if (star != nullptr) {
      pattern = star + 1;
      name = ++starName;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

bool UsesSignatures(const Scenario& scenario) {
  for (const StandIn& standIn : scenario.files) {
    if (standIn.signature != Signature::kNone) return true;
  }
  return false;
}

// A release's own program placed unsigned: the launcher, which the kit takes from beside itself.
bool PlacesAnUnsignedLauncher(const Scenario& scenario) {
  for (const StandIn& standIn : scenario.files) {
    if (standIn.isLauncher && standIn.signature == Signature::kNone) return true;
  }
  return false;
}

const char* WithoutCopiesSigned(Signature signature) {
  switch (signature) {
    case Signature::kNone:
      break;
    case Signature::kMaker:
      return "it needs programs signed by the maker, which this kit does not have";
    case Signature::kOtherSigner:
      return "it needs a second signer under the maker's root, which this kit does not have";
    case Signature::kUntrusted:
      return "it needs programs signed with the maker's name from an untrusted root, which this "
             "kit does not have";
    case Signature::kTampered:
      return "it needs programs changed after the maker signed them, which this kit does not have";
  }
  return nullptr;
}

// Why the kit cannot place the scenario's programs with the signatures it asks for, or nullptr.
const char* WhySignedCopiesMissing(const Scenario& scenario, const KitPlaces& places) {
  const auto has = [&places](const char* folder) {
    std::error_code ignored;
    return !places.signedPrograms.empty() &&
           fs::is_directory(places.signedPrograms / folder, ignored);
  };
  for (const StandIn& standIn : scenario.files) {
    if (standIn.signature != Signature::kNone && !has(SignatureFolder(standIn.signature))) {
      return WithoutCopiesSigned(standIn.signature);
    }
  }
  if (places.signedRelease && PlacesAnUnsignedLauncher(scenario) && !has("unsigned")) {
    return "it needs the release's launcher without its signature, which this kit does not have";
  }
  return nullptr;
}

}  // namespace

bool PatternMatches(const std::string& pattern, const std::string& name) {
  if (HasWildcards(pattern)) return Glob(pattern.c_str(), name.c_str());
  return name.compare(0, pattern.size(), pattern) == 0;
}

Selection Select(const std::vector<Scenario>& all, const std::vector<std::string>& only) {
  Selection selection;
  std::vector<bool> taken(all.size(), only.empty());
  for (const std::string& name : only) {
    bool exact = false;
    if (!HasWildcards(name)) {
      for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].name == name) taken[i] = exact = true;
      }
    }
    bool any = exact;
    for (std::size_t i = 0; i < all.size() && !exact; ++i) {
      if (!name.empty() && PatternMatches(name, all[i].name)) taken[i] = any = true;
    }
    if (!any) selection.unmatched.push_back(name);
  }
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (taken[i]) selection.chosen.push_back(&all[i]);
  }
  return selection;
}

bool UsesRealSetups(const Scenario& scenario) {
  for (const StandIn& standIn : scenario.files) {
    if (!standIn.realSetup.empty()) return true;
  }
  return false;
}

bool RestartsWindows(const Scenario& scenario) {
  return scenario.atPrompt == PromptChoice::kRestartNow ||
         scenario.atPrompt == PromptChoice::kEnter;
}

fs::path RealSetupsIn(const KitPlaces& places, Windows windows) {
  if (places.realSetups.empty() || windows != Windows::k32Bit) return places.realSetups;
  std::error_code ignored;
  const fs::path x86 = places.realSetups / "x86";
  return fs::is_directory(x86, ignored) ? x86 : fs::path();
}

const char* SignatureFolder(Signature signature) {
  switch (signature) {
    case Signature::kNone:
      break;
    case Signature::kMaker:
      return "maker";
    case Signature::kOtherSigner:
      return "other";
    case Signature::kUntrusted:
      return "untrusted";
    case Signature::kTampered:
      return "tampered";
  }
  return "";
}

const char* WhyNotRunHere(const Scenario& scenario, Windows windows, const KitPlaces& places) {
  if (!RunsIn(scenario, windows)) return "it runs a 64-bit program, which 32-bit Windows does not run";
  if ((scenario.signedRelease || UsesSignatures(scenario)) && places.signedPrograms.empty()) {
    return "the kit was made without a signed release's programs";
  }
  if ((scenario.signedRelease || UsesSignatures(scenario)) && !places.rootTrusted) {
    return "the signed programs' root could not be made a trusted root";
  }
  if (const char* why = WhySignedCopiesMissing(scenario, places)) return why;
  if (UsesRealSetups(scenario) && places.realSetups.empty()) {
    return "the kit was made without the real setup programs";
  }
  if (UsesRealSetups(scenario) && RealSetupsIn(places, windows).empty()) {
    return "the kit was made without the 32-bit real setup programs";
  }
  if (NeedsDirectoryLinks(scenario)) {
    return "the kit makes no directory links yet (Wine makes none to try it with)";
  }
  if (StartsFromAPathTooLong(scenario)) {
    return "its program's path is longer than Windows' shell starts a program from";
  }
  // A session without a desktop (a headless machine's, Wine's without a display) shows windows to
  // no one: a watch that sees nothing there would pass a scenario whose point is that nothing
  // appears, and a prompt or a product's window that never opens fails one for this machine's sake.
  if (!places.windowWatchWorks) {
    if (scenario.watchWindows) {
      return "it watches the screen, and here the kit's watch saw no window of its own (no "
             "desktop)";
    }
    if (ExpectedIn(scenario, windows).prompt.shown) {
      return "it needs the restart prompt on a screen, and here the kit's watch saw no window of "
             "its own (no desktop)";
    }
    for (const RunningProgram& program : scenario.running) {
      if (!program.windowClass.empty()) {
        return "it needs a program's window, and here the kit's watch saw no window of its own "
               "(no desktop)";
      }
    }
  }
  if (RestartsWindows(scenario) && !places.restartAllowed) {
    return "it restarts Windows: run the kit with --restart to include it (it runs last)";
  }
  return nullptr;
}

fs::path NewReportFolder(const fs::path& kitFolder, const std::tm& now,
                         const std::function<bool(const fs::path&)>& make) {
  char name[64];
  std::snprintf(name, sizeof(name), "report-%04d-%02d-%02d-%02d%02d%02d", now.tm_year + 1900,
                now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
  fs::path folder = kitFolder / name;
  for (int n = 2; !make(folder); ++n) {
    if (n > 1000) return {};
    folder = kitFolder / (std::string(name) + "-" + std::to_string(n));
  }
  return folder;
}

bool RunsAsTheProgramsNeed(bool elevated, Elevation type, bool inAdministrators) {
  if (elevated) return true;
  // With UAC off there is no split token: an administrator's is the full one, whatever Windows
  // says of its elevation. A limited token is the filtered half of an administrator's.
  return type == Elevation::kDefault && inAdministrators;
}
