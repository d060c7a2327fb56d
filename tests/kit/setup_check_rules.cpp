/*
 * Turns recorded runs into findings by reading their process lists, without running anything.
 * ReadRun works out who played which part (launcher, setup program, followed child, installer) as
 * indexes into the list, and the checks, the mends and the report all start from that reading.
 * kRules ties each check to its wording, and BrokenRules walks that table over the runs.
 * NothingToJudge and FailureNotMade pick out the runs that cannot show what they were made for,
 * and return an empty string for the others. The first process of a run is taken to be the
 * launcher throughout.
 */
#include "tests/kit/setup_check_rules.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

// The cast to unsigned char matters: a byte above 127 may be a negative char, which tolower does
// not accept.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Only the process's side is lowered, so the name must be given in lower case.
bool NameIs(const WatchedProcess& process, const char* name) {
  return Lower(FileNameOf(process.image)) == name;
}

// What Windows starts as a program's child on its own; ZelquorInstaller passes them over too.
bool IsWindowsHelper(const WatchedProcess& process) {
  return NameIs(process, "conhost.exe") || NameIs(process, "werfault.exe") ||
         NameIs(process, "winedbg.exe");
}

bool IsSetupName(const WatchedProcess& process) {
  return NameIs(process, "setupx64.exe") || NameIs(process, "setupx86.exe");
}

// A process still running has not ended by any time, whatever its endMs holds. An end at exactly
// ms counts.
bool EndedBy(const WatchedProcess& process, double ms) {
  return process.ended && process.endMs <= ms;
}

// An installer that a setup program hands over to and that ends within this long of its start
// "failed at once": the launcher's look after the setup program's end is a race it may lose.
// Times alone cannot tell it from a setup program that waited for so quick an installer.
constexpr double kAtOnceMs = 1000;

// Takes the -1 of a part that nobody played, so callers can pass an index of a RunReading without
// testing it. The id tells apart two processes of the same program.
std::string Name(const RecordedRun& run, int index) {
  if (index < 0) return "nothing";
  const WatchedProcess& process = run.processes[static_cast<std::size_t>(index)];
  return FileNameOf(process.image) + " (id " + std::to_string(process.id) + ")";
}

// Climbs from index through the parent ids until one matches the ancestor, which must be a valid
// index itself. With the setup program as id 10, a stub 20 started by 10 and msiexec 30 started by
// 20, the setup program is found on the second step. A parent that is not in the list ends the
// climb with false. Windows reuses ids, so the links may form a ring; the guard stops after 64
// steps.
bool IsAncestor(const RecordedRun& run, int ancestor, int index) {
  for (int guard = 0; index >= 0 && guard < 64; ++guard) {
    const unsigned long parent = run.processes[static_cast<std::size_t>(index)].parentId;
    if (parent == run.processes[static_cast<std::size_t>(ancestor)].id) return true;
    int next = -1;
    // A process that carries its own id as its parent's is not taken for its own parent. Where
    // several share the id, the last in the list is taken.
    for (std::size_t i = 0; i < run.processes.size(); ++i) {
      if (run.processes[i].id == parent && static_cast<int>(i) != index) next = static_cast<int>(i);
    }
    index = next;
  }
  return false;
}

// One decimal is enough for the report: 1530 ms reads "1.5 s".
std::string Seconds(double ms) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.1f s", ms / 1000);
  return text;
}

// What a check gets: one run and its reading. It holds the run by reference, so it must not
// outlive it. at() and launcherCode() test nothing: ask launcherEnded() first, or test the index
// for a negative value.
struct Context {
  const RecordedRun& run;
  RunReading reading;
  const WatchedProcess& at(int index) const {
    return run.processes[static_cast<std::size_t>(index)];
  }
  bool launcherEnded() const { return reading.launcher >= 0 && at(reading.launcher).ended; }
  unsigned long launcherCode() const { return at(reading.launcher).exitCode; }
  bool installerEnded() const { return reading.installer >= 0 && at(reading.installer).ended; }
};

using RuleCheck = bool (*)(const Context&, std::string* what);
// The mend this run's tree calls for, or "" for the rule's own.
using MendFor = std::string (*)(const Context&);

// A null check marks the rule that compares runs with each other, which BrokenRules hands to
// RunsDiffer. mend must be given for each rule: it stands whenever mendFor is null or returns an
// empty string.
struct Rule {
  const char* name;
  const char* section;
  RuleCheck check;
  const char* mend;
  MendFor mendFor;
};

// The setup program ended with the installer's code: it waits and passes it on.
bool PassesTheCode(const Context& c) {
  // Equal codes are all there is to go by, so two programs that each ended with 0 for their own
  // reasons read as passing it on too.
  const int installer = c.reading.installer;
  const int setup = c.reading.setup;
  return setup >= 0 && installer >= 0 && installer != setup && c.at(setup).ended &&
         c.at(installer).ended && c.at(setup).exitCode == c.at(installer).exitCode;
}

// The setup program ended while the installer still ran: it handed over.
bool HandsOver(const Context& c) {
  const int installer = c.reading.installer;
  const int setup = c.reading.setup;
  return setup >= 0 && installer >= 0 && installer != setup && c.at(setup).ended &&
         !EndedBy(c.at(installer), c.at(setup).endMs);
}

// ZelquorInstaller took the code of another process than the installer.
bool FollowedAnother(const Context& c) {
  // A launcher that followed no child does not count: it took the setup program's own code.
  return c.reading.followed >= 0 && c.reading.followed != c.reading.installer;
}

// Both can hold at once, as when the setup program ends with 0 at 2 s and the installer with 0 at
// 9 s; the first wording wins then. An empty string means neither holds, and the mends that ask
// leave this part out.
std::string WhatTheSetupDoes(const Context& c) {
  return PassesTheCode(c) ? Name(c.run, c.reading.setup) + " already ends with the installer's code"
         : HandsOver(c)   ? Name(c.run, c.reading.setup) + " hands over and ends at once, as it may"
                          : "";
}

// The installer, started by the setup program, ended soon after its start and before the setup
// program: ZelquorInstaller's look found it gone, whether the setup program waited or not.
bool EndedAtOnceBeforeTheSetup(const Context& c) {
  const int installer = c.reading.installer;
  const int setup = c.reading.setup;
  // ReadRun names the setup program as the installer when it finds no other, and then there is no
  // hand-over to time. If the launcher followed the installer, its look did not come too late.
  if (installer < 0 || setup < 0 || installer == setup || c.reading.followed == installer) {
    return false;
  }
  const WatchedProcess& i = c.at(installer);
  const WatchedProcess& s = c.at(setup);
  // Installer from 2000 to 2400 ms, setup program ended at 2450: 400 ms is under the limit, so
  // true. Had the installer run to 3100 and the setup program to 3150, its 1100 ms would be too
  // long.
  return i.ended && s.ended && i.endMs <= s.endMs && i.endMs - i.startMs < kAtOnceMs;
}

// Holds when both have ended, the installer with a failure code and the launcher without one: 1603
// against 0 breaks the rule. 1603 against 1602 does not, as the failure still shows; a code that
// was merely changed is left to HandOverRace.
bool FailureAsSuccess(const Context& c, std::string* what) {
  if (!c.launcherEnded() || !c.installerEnded()) return false;
  const unsigned long installed = c.at(c.reading.installer).exitCode;
  if (!IsFailureCode(installed) || IsFailureCode(c.launcherCode())) return false;
  *what = Name(c.run, c.reading.installer) + " ended with " + CodeText(installed) +
          "; ZelquorInstaller ended with " + CodeText(c.launcherCode()) + ".";
  // Added only where the times leave two explanations open. If the codes match or another process
  // was followed, the cause is already known.
  if (EndedAtOnceBeforeTheSetup(c) && !PassesTheCode(c) && !FollowedAnother(c)) {
    *what += " It ended " +
             Seconds(c.at(c.reading.installer).endMs - c.at(c.reading.installer).startMs) +
             " after its start, before the setup program: a setup program that hands over lost the "
             "race to ZelquorInstaller's look; one that waits ended with a code of its own.";
  }
  return true;
}

// The reverse of FailureAsSuccess. The two cannot both hold for one run, as they ask opposite
// things of the installer's code.
bool SuccessAsFailure(const Context& c, std::string* what) {
  if (!c.launcherEnded() || !c.installerEnded()) return false;
  const unsigned long installed = c.at(c.reading.installer).exitCode;
  if (IsFailureCode(installed) || !IsFailureCode(c.launcherCode())) return false;
  *what = Name(c.run, c.reading.installer) + " ended with " + CodeText(installed) +
          "; ZelquorInstaller ended with " + CodeText(c.launcherCode()) +
          (c.reading.followed >= 0 ? ", the code of " + Name(c.run, c.reading.followed) : "") + ".";
  return true;
}

// Declared ahead of its definition because ReportedBeforeTheEnd must ask it first.
bool HelperFollowed(const Context& c, std::string* what);

// Holds when the installer was still running at the launcher's end, or never ended by itself; an
// end at the same moment is not early. It needs a launcher that ended, since a result has to be
// reported before it can be too early.
bool ReportedBeforeTheEnd(const Context& c, std::string* what) {
  if (!c.launcherEnded() || c.reading.installer < 0) return false;
  // ZelquorInstaller followed a helper in the installer's place: that finding names the cause,
  // however long the installer ran after the helper.
  std::string helper;
  if (HelperFollowed(c, &helper)) return false;
  const WatchedProcess& installer = c.at(c.reading.installer);
  if (EndedBy(installer, c.at(c.reading.launcher).endMs)) return false;
  // The followed process stands between the setup program and the installer: it started the
  // installer, directly or through others, and ended without waiting. That changes the wording
  // here and the mend below.
  const bool secondStage = c.reading.followed >= 0 && c.reading.followed != c.reading.installer &&
                           IsAncestor(c.run, c.reading.followed, c.reading.installer);
  *what =
      "ZelquorInstaller ended with " + CodeText(c.launcherCode()) + " while " +
      Name(c.run, c.reading.installer) + " was still installing" +
      (secondStage ? ": it followed " + Name(c.run, c.reading.followed) +
                         ", a second stage, and not its child"
                   : "") +
      (installer.ended ? "; the installation ended with " + CodeText(installer.exitCode) + " " +
                             Seconds(installer.endMs - c.at(c.reading.launcher).endMs) + " later."
                       : "; it had not ended when the check ended it.");
  return true;
}

// Holds when the launcher took its code from a process beside the installer. One above the
// installer in the tree is a stage of the setup program, which ReportedBeforeTheEnd covers.
bool HelperFollowed(const Context& c, std::string* what) {
  const int followed = c.reading.followed;
  const int installer = c.reading.installer;
  if (followed < 0 || installer < 0 || followed == installer) return false;
  if (IsAncestor(c.run, followed, installer)) return false;
  // Started after the installation had ended, it is a program left running, not a helper.
  if (c.at(installer).ended && c.at(followed).startMs >= c.at(installer).endMs) return false;
  *what = "ZelquorInstaller followed " + Name(c.run, followed) + " (its code " +
          CodeText(c.at(followed).exitCode) + "), not " + Name(c.run, installer) + ".";
  return true;
}

// Where the failure came through as a success the finding above says as much: its mend is this.
// Only a failure is lost to the race: an installer that succeeded at once leaves the setup
// program's own code, which may rightly differ (3010 turned into 0), and a failure of the setup
// program's own is another finding.
bool HandOverRace(const Context& c, std::string* what) {
  if (!EndedAtOnceBeforeTheSetup(c) || !c.launcherEnded()) return false;
  const WatchedProcess& i = c.at(c.reading.installer);
  if (c.launcherCode() == i.exitCode || !IsFailureCode(i.exitCode)) return false;
  std::string ignored;
  if (FailureAsSuccess(c, &ignored)) return false;
  *what = Name(c.run, c.reading.installer) + " ended with " + CodeText(i.exitCode) + " " +
          Seconds(i.endMs - i.startMs) + " after its start, before " +
          Name(c.run, c.reading.setup) + " ended (with " +
          CodeText(c.at(c.reading.setup).exitCode) +
          "): at ZelquorInstaller's look it was gone, and ZelquorInstaller ended with " +
          CodeText(c.launcherCode()) + ".";
  return true;
}

bool ConsoleProgram(const Context& c, std::string* what) {
  if (c.reading.setup < 0 || c.at(c.reading.setup).subsystem != Subsystem::kConsole) return false;
  *what = Name(c.run, c.reading.setup) + " is a console program.";
  return true;
}

// Names the programs that outlive the installation. The launcher at index 0, Windows' own helpers,
// the installer and the processes above it in the tree are passed over: an unfinished installation
// is for another rule. A process is named when the check closed its window or had to end it, when
// the launcher followed it though it started after the installation, or when it started after the
// installation and still ran at the launcher's end.
bool LeftRunning(const Context& c, std::string* what) {
  std::string names;
  for (std::size_t i = 1; i < c.run.processes.size(); ++i) {
    const WatchedProcess& p = c.run.processes[i];
    const int index = static_cast<int>(i);
    if (IsWindowsHelper(p) || index == c.reading.installer) continue;
    if (c.reading.installer >= 0 && IsAncestor(c.run, index, c.reading.installer)) continue;
    // Without a separate installer the reading names the setup program here, so the time counts
    // from that program's end.
    const bool afterTheInstallation =
        c.installerEnded() && p.startMs >= c.at(c.reading.installer).endMs;
    const bool stillRunning = !p.ended || std::find(c.reading.runningAtLauncherEnd.begin(),
                                                    c.reading.runningAtLauncherEnd.end(),
                                                    index) != c.reading.runningAtLauncherEnd.end();
    const bool followedLate = index == c.reading.followed && afterTheInstallation;
    // With the installer ended at 8 s and the launcher at 9 s, a viewer started at 8.5 s and still
    // open at 9 s is named. A helper started at 3 s that ends by itself at 12 s is not: it ran
    // over the end, but the installation did not leave it there.
    if (!(p.closedByCheck || followedLate || (stillRunning && afterTheInstallation) || !p.ended)) {
      continue;
    }
    names +=
        (names.empty() ? "" : ", ") + Name(c.run, index) +
        (p.closedByCheck ? " (the check closed its window)" : "") +
        (!p.ended ? " (the check ended it)" : "") +
        (index == c.reading.followed ? " (followed: its code " + CodeText(p.exitCode) + ")" : "");
  }
  // Stands even when no process was named, so a launcher that never ended breaks this rule in any
  // case.
  if (c.run.timedOut)
    names += (names.empty() ? "" : "; ") + std::string("ZelquorInstaller never ended");
  if (names.empty()) return false;
  *what = "Left running at the end: " + names + ".";
  return true;
}

// Needed as a rule of its own: IsFailureCode counts both codes as success, so the two rules on
// lost results let them pass.
bool RestartCode(const Context& c, std::string* what) {
  if (!c.launcherEnded() || (c.launcherCode() != 3010 && c.launcherCode() != 1641)) return false;
  *what = "ZelquorInstaller ended with " + CodeText(c.launcherCode()) +
          ": the updater shows no restart prompt for it.";
  return true;
}

// Goes by cause. Where another process was followed, mending that is enough, and the text points
// to the finding printed above it.
std::string FailureAsSuccessMend(const Context& c) {
  if (FollowedAnother(c)) {
    const std::string does = WhatTheSetupDoes(c);
    return "Mend what ZelquorInstaller followed in the installer's place (above)" +
           (does.empty() ? std::string(".") : ": " + does + ".");
  }
  const int installer = c.reading.installer;
  const int setup = c.reading.setup;
  // Here the setup program may have handed over, or the times cannot tell, so the empty string
  // keeps the rule's general mend, which names both ways out.
  if (setup < 0 || installer == setup || EndedAtOnceBeforeTheSetup(c) || HandsOver(c)) return "";
  // It waited for the installer, which did not fail at once: only the code is lost.
  return "End with the installer's code: " + Name(c.run, setup) + " waits for " +
         Name(c.run, installer) + " but ends with " + CodeText(c.at(setup).exitCode) +
         " (NSIS: ExecWait '...' $0, then SetErrorLevel $0).";
}

std::string SuccessAsFailureMend(const Context& c) {
  if (FollowedAnother(c))
    return "Mend what ZelquorInstaller followed in the installer's place (above).";
  // With no setup program, or one that is itself the installer, there is no second code to pass
  // on, and the general mend stands.
  if (c.reading.setup < 0 || c.reading.installer == c.reading.setup) return "";
  return "End with the installer's code: " + Name(c.run, c.reading.setup) + " ended with " +
         CodeText(c.at(c.reading.setup).exitCode) + " of its own.";
}

// Only a second stage gets advice by name, as it is the one program known to have ended without
// waiting. Otherwise the general mend stands.
std::string ReportedBeforeTheEndMend(const Context& c) {
  const int followed = c.reading.followed;
  if (followed >= 0 && followed != c.reading.installer &&
      IsAncestor(c.run, followed, c.reading.installer)) {
    return "Make " + Name(c.run, followed) + ", your second stage, wait for " +
           Name(c.run, c.reading.installer) + " and end with its code.";
  }
  return "";
}

std::string HelperFollowedMend(const Context& c) {
  const std::string does = WhatTheSetupDoes(c);
  // The advice leans on what the setup program already does right. If it neither passes the code
  // on nor hands over, the general mend fits better.
  if (does.empty()) return "";
  return "End " + Name(c.run, c.reading.followed) + " before " + Name(c.run, c.reading.setup) +
         " ends, or do not start it: ZelquorInstaller follows a child still running at the setup "
         "program's end (" +
         does + ").";
}

// In the order of cause: what explains a lost result comes before the lost result.
const Rule kRules[] = {
    {"console program", "#a-console-program", ConsoleProgram,
     "Build the setup program for the Windows subsystem (NSIS does; C: -mwindows, WinMain).",
     nullptr},
    {"helper followed in place of the installer", "#a-helper-followed-in-place-of-the-installer",
     HelperFollowed,
     "Start nothing but the installer, or wait for the installer yourself and end with its code.",
     HelperFollowedMend},
    {"result reported before the installation ended",
     "#a-result-reported-before-the-installation-ended", ReportedBeforeTheEnd,
     "Wait for the installer (and for every stage of your own) before ending; a stage that hands "
     "on must wait for the next one and end with its code.",
     ReportedBeforeTheEndMend},
    {"hand-over race", "#the-hand-over-race", HandOverRace,
     "Wait for the installer and end with its code: a hand-over loses the installer that fails "
     "at once.",
     nullptr},
    {"program left running at the end", "#a-program-left-running-at-the-end", LeftRunning,
     "Start nothing at the end: not the product, not a readme, not a browser.", nullptr},
    {"files found from the current folder", "#files-found-from-the-current-folder", nullptr,
     "Name every file by your own folder (NSIS $EXEDIR, GetModuleFileNameW), also the package "
     "given to msiexec.",
     nullptr},
    {"failure reported as a success", "#a-failure-reported-as-a-success", FailureAsSuccess,
     "Wait for the installer and end with its code (NSIS: ExecWait '...' $0, then SetErrorLevel "
     "$0), or hand over and end at once without waiting.",
     FailureAsSuccessMend},
    {"success reported as a failure", "#a-success-reported-as-a-failure", SuccessAsFailure,
     "End with the installer's code, and leave no other program to be followed.",
     SuccessAsFailureMend},
    {"restart code", "#a-restart-code", RestartCode,
     "Suppress the installer's restart (REBOOT=ReallySuppress or /norestart) and turn 3010 into 0: "
     "the updater then asks the person to restart.",
     nullptr},
};

// The two runs differ: something was found from the current folder.
bool RunsDiffer(const std::vector<RecordedRun>& runs, std::string* what) {
  // Gathers every plain run, not just the ones that differ, so that the finding shows them side by
  // side.
  std::string seen;
  bool differ = false;
  std::string first;
  for (const RecordedRun& run : runs) {
    if (!run.failure.empty()) continue;  // made to fail: it differs as it should
    const RunReading r = ReadRun(run);
    const std::string launcher =
        r.launcher >= 0 && run.processes[0].ended ? CodeText(run.processes[0].exitCode) : "no end";
    const std::string installer =
        r.installer >= 0 && run.processes[static_cast<std::size_t>(r.installer)].ended
            ? CodeText(run.processes[static_cast<std::size_t>(r.installer)].exitCode)
            : "no end";
    // Both codes go into the text that is compared, so a difference in either one counts: launcher
    // 0 and installation 0 in one run, 1 and 1619 in the other. Two runs in which a process did
    // not end compare as equal on that part.
    const std::string line = "ZelquorInstaller " + launcher + ", the installation " + installer;
    // The first plain run sets the measure. The line is never empty, so an empty first can only
    // mean that none was seen yet.
    if (first.empty()) {
      first = line;
    } else if (line != first) {
      differ = true;
    }
    seen += (seen.empty() ? "" : "; ") + std::string("started from ") +
            (run.fromOwnFolder ? "its own folder" : run.currentFolder) + ": " + line;
  }
  if (differ) *what = seen + ".";
  return differ;
}

}  // namespace

// Accepts both kinds of slash. A name without one is returned whole.
std::string FileNameOf(const std::string& image) {
  const std::size_t slash = image.find_last_of("\\/");
  return slash == std::string::npos ? image : image.substr(slash + 1);
}

// 3010 and 1641 are Windows Installer's codes for a success that needs a restart or has begun one,
// so they are no failure. The rules share this one test, and a code added here changes them all.
bool IsFailureCode(unsigned long code) { return code != 0 && code != 3010 && code != 1641; }

// Codes from 256 up get their hexadecimal form as well, since they are often looked up that way: 5
// stays "5", 1603 becomes "1603 (0x643)".
std::string CodeText(unsigned long code) {
  if (code < 256) return std::to_string(code);
  char hex[24];
  std::snprintf(hex, sizeof(hex), "0x%lX", code);
  return std::to_string(code) + " (" + hex + ")";
}

// Works out the parts in an order that matters: the setup program among the launcher's children,
// then the child the launcher followed, which depends on the setup program's end, then the
// installer, which falls back to the setup program. A part nobody played keeps its negative index.
// Nothing is stored in the run, so each caller reads it anew and gets the same answer for the same
// record.
RunReading ReadRun(const RecordedRun& run) {
  RunReading r;
  if (run.processes.empty()) return r;
  r.launcher = 0;
  const WatchedProcess& launcher = run.processes[0];
  for (std::size_t i = 1; i < run.processes.size(); ++i) {
    const WatchedProcess& p = run.processes[i];
    // Must be a direct child of the launcher under one of the two setup names. The first in the
    // list is kept if there are more.
    if (p.parentId == launcher.id && IsSetupName(p) && r.setup < 0) r.setup = static_cast<int>(i);
  }
  if (r.setup >= 0) {
    const WatchedProcess& setup = run.processes[static_cast<std::size_t>(r.setup)];
    // The launcher looks once, after the setup program's end, for a child still running.
    std::vector<int> candidates;
    for (std::size_t i = 1; i < run.processes.size(); ++i) {
      const WatchedProcess& p = run.processes[i];
      // A process older than the setup program cannot be its child: its parent id belonged to an
      // earlier process and was reused.
      if (p.parentId != setup.id || IsWindowsHelper(p) || p.startMs < setup.startMs) continue;
      // Already gone when the launcher looked. If the setup program has not ended, nothing is
      // ruled out here.
      if (setup.ended && p.ended && p.endMs < setup.endMs) continue;
      candidates.push_back(static_cast<int>(i));
    }
    // By start, so that the fallback below takes the earliest. The stable sort keeps the list's
    // order for equal times.
    std::stable_sort(candidates.begin(), candidates.end(), [&](int a, int b) {
      return run.processes[static_cast<std::size_t>(a)].startMs <
             run.processes[static_cast<std::size_t>(b)].startMs;
    });
    // Which one it took shows in its code: the snapshot's order is not the order of starts.
    for (int i : candidates) {
      const WatchedProcess& p = run.processes[static_cast<std::size_t>(i)];
      if (launcher.ended && p.ended && p.exitCode == launcher.exitCode) {
        r.followed = i;
        break;
      }
    }
    // The launcher's code may also be the setup program's own, which means that it followed no
    // child. So with no candidate matching, the earliest one is taken only if the setup program's
    // code does not explain the launcher's. With setup 0 and launcher 0, followed stays empty;
    // with setup 0 and launcher 7, the first candidate is named.
    const bool setupsOwnCode = launcher.ended && setup.ended && setup.exitCode == launcher.exitCode;
    if (r.followed < 0 && !candidates.empty() && !setupsOwnCode) r.followed = candidates.front();
  }
  // Without --installer the installation is looked for under Windows Installer's own program; case
  // does not matter on either side.
  const std::string wanted = Lower(run.installerName.empty() ? "msiexec.exe" : run.installerName);
  // Takes the first process of that name whose parent has another name. If setup starts msiexec 30
  // and that starts msiexec 40, 40 is passed over and 30 is the installation, in whatever order
  // the two are listed.
  for (std::size_t i = 1; i < run.processes.size() && r.installer < 0; ++i) {
    const WatchedProcess& p = run.processes[i];
    if (Lower(FileNameOf(p.image)) != wanted) continue;
    // msiexec's own children (custom-action servers) are not the installation.
    bool parentToo = false;
    for (const WatchedProcess& q : run.processes) {
      parentToo = parentToo || (q.id == p.parentId && Lower(FileNameOf(q.image)) == wanted);
    }
    if (!parentToo) r.installer = static_cast<int>(i);
  }
  // A setup program that installs by itself is judged as the installer. The checks compare the two
  // indexes to recognise this; both stay negative if no setup program was seen.
  if (r.installer < 0) r.installer = r.setup;
  // Without the launcher's end there is no moment to look at, and the list stays empty. A process
  // that ended at that very moment is not counted as running. The setup program and the installer
  // can be in the list, so LeftRunning passes the installer over.
  if (launcher.ended) {
    for (std::size_t i = 1; i < run.processes.size(); ++i) {
      const WatchedProcess& p = run.processes[i];
      if (IsWindowsHelper(p) || p.startMs > launcher.endMs) continue;
      if (!p.ended || p.endMs > launcher.endMs)
        r.runningAtLauncherEnd.push_back(static_cast<int>(i));
    }
  }
  return r;
}

// Goes rule by rule and then run by run, so the findings keep the table's order of cause whichever
// run they come from. A rule broken in several runs gives a finding for each; the comparison of
// runs gives at most one.
std::vector<Finding> BrokenRules(const std::vector<RecordedRun>& runs) {
  std::vector<Finding> findings;
  for (const Rule& rule : kRules) {
    // Shared by the runs of one rule: a check that holds sets the whole text before it returns
    // true, so nothing is carried over from the run before.
    std::string what;
    if (rule.check == nullptr) {
      if (RunsDiffer(runs, &what)) findings.push_back({rule.name, rule.section, what, rule.mend});
      continue;
    }
    for (const RecordedRun& run : runs) {
      const Context context{run, ReadRun(run)};
      if (!rule.check(context, &what)) continue;
      // A planned failure names the run by itself. A plain run is named by its starting folder,
      // and only if there are others to tell it from.
      const std::string where = !run.failure.empty() ? "With " + run.failure + ": "
                                : runs.size() > 1    ? (run.fromOwnFolder ? "From its own folder: "
                                                                          : "From another folder: ")
                                                     : "";
      const std::string tailored = rule.mendFor != nullptr ? rule.mendFor(context) : "";
      findings.push_back(
          {rule.name, rule.section, where + what, tailored.empty() ? rule.mend : tailored});
    }
  }
  return findings;
}

// Says why a run shows nothing about the rules, or returns an empty string if it can be judged.
// The reasons come in the order in which a run can stop: the launcher did not start, it started no
// setup program, or the setup program ended without installing.
std::string NothingToJudge(const RecordedRun& run, bool launcherSigned, const ProgramFile& setup,
                           bool runs32Bit) {
  const RunReading r = ReadRun(run);
  if (r.launcher < 0) return "ZelquorInstaller.exe could not be started through the shell.";
  std::string boxes;
  for (const SeenBox& box : run.boxes) {
    boxes += (boxes.empty() ? "" : "; ") + box.program + " showed \"" + box.title +
             "\": " + box.text + (box.closed ? " (the check closed it)" : "");
  }
  const WatchedProcess& launcher = run.processes[0];
  if (r.setup < 0) {
    std::string text = "ZelquorInstaller started no setup program (it ended with " +
                       (launcher.ended ? CodeText(launcher.exitCode) : std::string("nothing")) +
                       ")";
    // Not seen is not the same as not started: say so rather than guess why it did not run.
    if (run.unseen > 0) {
      return "ZelquorInstaller started no setup program that the check could see (it ended with " +
             (launcher.ended ? CodeText(launcher.exitCode) : std::string("nothing")) +
             "): the job named " + std::to_string(run.unseen) +
             " more process(es) of the run that had ended before the check could look at them, "
             "as a machine too busy for the check does. Run the check again on a quieter one.";
    }
    if (!boxes.empty()) return text + ": " + boxes + ".";
    // A guess, so it comes after what was observed: a box on the screen explains more than the
    // signature does. The last text is for an unsigned launcher and no box.
    if (launcherSigned) {
      return text +
             ". A signed release's ZelquorInstaller runs only a setup program signed as the "
             "release is: sign yours, or check it with the kit of an unsigned build.";
    }
    return text +
           ": Windows did not run it (a policy that blocks it, or a program this Windows "
           "does not run).";
  }
  // A setup program ran. There is nothing to judge only if it ended by itself with a success code,
  // no other installer was seen and the machine is unchanged; a single sign to the contrary sends
  // the run to the rules.
  const WatchedProcess& s = run.processes[static_cast<std::size_t>(r.setup)];
  // A setup program that failed by itself said so, and its code is judged by the rules.
  if (r.installer != r.setup || run.changedTheMachine || run.timedOut || !s.ended ||
      IsFailureCode(s.exitCode)) {
    return "";
  }
  std::string text =
      Name(run, r.setup) + " ended" +
      (s.ended ? " with " + CodeText(s.exitCode) + " after " + Seconds(s.endMs - s.startMs)
               : std::string()) +
      " having started no installer, and nothing the check can see changed (no "
      "program-files folder, no installed product): nothing was installed.";
  // The kind the file name promises. ReadRun accepts two names, so anything but setupx64.exe is
  // the 32-bit one.
  const ProgramFile::Kind named = Lower(FileNameOf(s.image)) == "setupx64.exe"
                                      ? ProgramFile::Kind::kX64
                                      : ProgramFile::Kind::kX86;
  // A 32-bit program named setupX64.exe gets the note from a 64-bit kit. From a 32-bit kit it does
  // not, as a Windows that runs the kit runs 32-bit programs.
  if (setup.kind != named && !(runs32Bit && setup.kind == ProgramFile::Kind::kX86)) {
    text += " It is " + Described(setup) +
            ", which this Windows may not run (a 64-bit Wine without its 32-bit part ends a 32-bit "
            "program at once).";
  }
  if (!boxes.empty()) text += " Boxes shown: " + boxes + ".";
  return text;
}

// An empty answer means that the failure counts as made. The reading falls back to the setup
// program, so a setup program that installs by itself and fails passes too, and "no installer ran"
// means that neither was seen.
std::string FailureNotMade(const RecordedRun& run) {
  const RunReading r = ReadRun(run);
  if (r.installer < 0) return "no installer ran";
  const WatchedProcess& installer = run.processes[static_cast<std::size_t>(r.installer)];
  if (!installer.ended) return "";  // ended by the check: judged by the rules
  if (IsFailureCode(installer.exitCode)) return "";
  return Name(run, r.installer) + " ended with " + CodeText(installer.exitCode) +
         ": the installation did not fail, so the setup program did not install what was made to "
         "fail";
}

// In the table's order, the one BrokenRules reports in.
std::vector<std::string> RuleNames() {
  std::vector<std::string> names;
  for (const Rule& rule : kRules) names.push_back(rule.name);
  return names;
}

// The report of one run: first what was read out of it, then the boxes, then the raw process list,
// so that a reader can test the reading against what was recorded. It judges nothing and is
// printed for runs with nothing to judge as well.
std::string DescribeRun(const RecordedRun& run) {
  const RunReading r = ReadRun(run);
  std::string text = "Started from " +
                     (run.fromOwnFolder ? "the setup program's own folder" : run.currentFolder) +
                     (run.failure.empty() ? "" : ", with " + run.failure) + "\n";
  if (r.launcher < 0) return text + "  ZelquorInstaller did not start\n";
  const WatchedProcess& launcher = run.processes[0];
  text += "  ZelquorInstaller ended with " +
          (launcher.ended ? CodeText(launcher.exitCode) + " after " + Seconds(launcher.endMs)
                          : std::string("nothing: it did not end and was ended")) +
          "\n";
  text += "  it followed: " +
          (r.followed >= 0 ? Name(run, r.followed)
                           : std::string("no child (the setup program's own code)")) +
          "\n";
  text += "  the installation: " + Name(run, r.installer);
  if (r.installer >= 0) {
    const WatchedProcess& i = run.processes[static_cast<std::size_t>(r.installer)];
    text += i.ended ? " ended with " + CodeText(i.exitCode) : std::string(" did not end");
  }
  // The installer may stand here rightly if the result was reported too early; the rules decide
  // what that means.
  text += "\n  still running when ZelquorInstaller ended: ";
  std::string running;
  for (int i : r.runningAtLauncherEnd) running += (running.empty() ? "" : ", ") + Name(run, i);
  text += (running.empty() ? "nothing" : running) + "\n";
  for (const SeenBox& box : run.boxes) {
    text += "  a box: " + box.program + " showed \"" + box.title + "\": " + box.text +
            (box.closed ? " (closed by the check)\n" : " (still open at the end)\n");
  }
  // The unseen ones are outside the total, as there is no entry for them: with 7 entries, 5 of
  // them by the job, and 2 unseen, it says "5 of 7" and then "2 more".
  std::size_t byJob = 0;
  for (const WatchedProcess& p : run.processes) byJob += p.seenByJob ? 1 : 0;
  text += "  processes (" + std::to_string(byJob) + " of " + std::to_string(run.processes.size()) +
          " reported by the job, the others found by polling" +
          (run.unseen > 0 ? "; " + std::to_string(run.unseen) +
                                " more named by the job had ended before the check could look"
                          : std::string()) +
          "):\n";
  for (const WatchedProcess& p : run.processes) {
    // Holds only the columns of numbers and short words. The program's path is added to the string
    // below, as it can be longer than the buffer and would be cut.
    char line[160];
    std::snprintf(line, sizeof(line), "    %6lu  parent %6lu  %-7s  %7.2f s - ", p.id, p.parentId,
                  p.subsystem == Subsystem::kConsole ? "console"
                  : p.subsystem == Subsystem::kGui   ? "GUI"
                                                     : "?",
                  p.startMs / 1000);
    text += line;
    text += p.ended ? Seconds(p.endMs) + "  code " + CodeText(p.exitCode) : std::string("running");
    text += "  " + p.image + (p.leftJob ? "  (left the job)" : "") +
            (p.closedByCheck ? "  (closed by the check)" : "") + "\n";
  }
  return text;
}
