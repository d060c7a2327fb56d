// End-to-end scenarios, written once as data and run twice: against the simulated Windows and,
// with real stand-in programs, under Wine. Both runs must give the expected outcome; a
// disagreement means the simulation is wrong.
#pragma once

#include <iosfwd>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/win_types.h"

enum class ProgramUnderTest { kUpdater, kInstaller };

// A file in the scenario's folder, beside the program under test.
struct StandIn {
  // File name. "{fillN}" grows so that the folder's path, a backslash and the name up to the end of
  // the fill are N characters long: long paths that fit any folder.
  std::u16string name;
  win::DWORD exitCode = 0;
  bool crash = false;  // ends by an access violation
  // How long it lives under Wine; the simulation lets a process live until something waits for it.
  unsigned sleepMs = 0;
  std::vector<std::u16string> children;  // started from the same folder when it starts
  bool waitChildren = false;             // its children have ended by the time it ends
  bool notAProgram = false;              // a text file with a program's name
  bool isLauncher = false;               // the real ZelquorInstaller.exe
};

// What a running program's main window does with WM_CLOSE.
enum class CloseAnswer {
  kCloses,   // it closes and the program ends
  kIgnores,  // nothing happens
  kLingers,  // it closes, but the program takes a while (longer than the run) to end
};

// A program that is already running when the program under test starts: a stand-in started from
// the scenario's folder, waited for until its libraries are loaded and its window is open.
struct RunningProgram {
  std::u16string name;  // path under the scenario's folder, such as old\ZelquorUpdater.exe
  std::vector<std::u16string> libraries = {};  // empty libraries of ours, loaded from beside it
  std::u16string windowClass = u"";            // its top-level window's class; empty: no window
  CloseAnswer onClose = CloseAnswer::kCloses;
};

// The person at the restart prompt. kNone: the prompt must not appear; if it does all the same,
// the person presses restart later, the choice that leaves the machine running.
enum class PromptChoice { kNone, kRestartLater, kRestartNow, kEnter };

// The restart prompt as the person saw it.
struct PromptSeen {
  bool shown = false;
  std::u16string caption;
  bool systemMenu = false;  // a system menu would bring the close, minimise and maximise boxes
  // The restart-now (IDOK), cancel (IDCANCEL) and restart-later (3) buttons, in that order.
  std::vector<std::u16string> buttonTexts;
  std::vector<bool> buttonsEnabled;

  bool operator==(const PromptSeen& other) const {
    return shown == other.shown && caption == other.caption && systemMenu == other.systemMenu &&
           buttonTexts == other.buttonTexts && buttonsEnabled == other.buttonsEnabled;
  }
};

struct Outcome {
  win::DWORD exitCode = 0;
  std::set<std::u16string> ran;   // stand-ins that were started
  std::set<std::u16string> done;  // stand-ins that had ended when the program under test ended
  // Debug trace lines, the folder written as "{dir}".
  std::vector<std::u16string> trace;
  // Error boxes the shell showed (under Wine, dismissed as a user would).
  int errorBoxes = 0;
  // The running programs still running when the program under test ended, those that were ended
  // without finishing on their own, and how many WM_CLOSE messages each received (none: left out).
  std::set<std::u16string> survived = {};
  std::set<std::u16string> terminated = {};
  std::map<std::u16string, int> closes = {};
  // Every WM_CLOSE came before any termination, and both before any stand-in started.
  bool inOrder = true;

  PromptSeen prompt = {};
  // Windows was asked to restart and took the request (under Wine: the session ended).
  bool restartAsked = false;

  bool operator==(const Outcome& other) const {
    return exitCode == other.exitCode && ran == other.ran && done == other.done &&
           trace == other.trace && errorBoxes == other.errorBoxes && survived == other.survived &&
           terminated == other.terminated && closes == other.closes && inOrder == other.inOrder &&
           prompt == other.prompt && restartAsked == other.restartAsked;
  }
};

struct Scenario {
  const char* name;
  ProgramUnderTest program;
  std::vector<std::u16string> arguments;  // "{dir}" and "{fillN}" expand as in file names
  std::vector<StandIn> files;
  Outcome expected;
  // The program under test's file name, when not its own; "{fillN}" expands as in file names.
  std::u16string programFile = u"";
  // Programs already running when the program under test starts. They are not stand-ins of the
  // `ran` and `done` sets.
  std::vector<RunningProgram> running = {};
  PromptChoice atPrompt = PromptChoice::kNone;
};

// The prompt as it is shipped: what every scenario that meets it must see.
PromptSeen ShippedPrompt();

const std::vector<Scenario>& AllScenarios();

// The file name the program under test gets in `folder`.
std::u16string ProgramFileName(const Scenario& scenario, const std::u16string& folder);

// Expands "{dir}" to `folder` and then "{fillN}" as described for StandIn::name.
std::u16string ExpandPath(const std::u16string& text, const std::u16string& folder);

// The file name a stand-in gets in `folder`.
std::u16string StandInFileName(const StandIn& standIn, const std::u16string& folder);

void PrintTo(const Scenario& scenario, std::ostream* out);
void PrintTo(const Outcome& outcome, std::ostream* out);
