// The test kit's report: a line a scenario as it goes, and at the end a text report and JUnit XML
// for CI systems.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/scenario.h"

struct ReportEntry {
  std::string scenario;
  enum class Result { kPassed, kFailed, kSkipped } result;
  std::string details;     // why it failed, or why it was skipped
  unsigned programMs = 0;  // how long the program under test ran
  unsigned wholeMs = 0;    // the whole scenario: laying it out, the run, the clearing up
  std::string codes;       // the exit codes the run saw (ExitCodesSeen); "" when it saw none
};

// Every exit code a scenario's run saw, whole, in decimal and hexadecimal (a shell under Wine keeps
// only the low 8 bits): "ZelquorUpdater.exe ended with 1603 (0x00000643)", and the second
// updater's when there was one.
std::string ExitCodesSeen(const Scenario& scenario, const Outcome& outcome);

// Why a scenario's runner could not be started, with the system's error code. Under Wine, 1359 is
// a new process that ended before it ran: Linux placed the loader's heap where Wine maps its shared
// user data, which a Wine started without address randomisation (setarch -R) never meets.
std::string RunnerNotStarted(unsigned long error, bool underWine);

// "[ 3/47] passed name (program 1.2 s of 3.4 s): CODES", "FAILED", or "skipped name: why".
std::string ProgressLine(const ReportEntry& entry, std::size_t number, std::size_t count);

// Writes NAME.txt and NAME.xml in `folder`, with `notes` (what the kit found and set on the
// machine) after the first line and as the suite's properties, and each run scenario's codes,
// passed ones too (the XML's system-out); false when either cannot be written.
bool WriteReports(const std::vector<ReportEntry>& entries, const std::string& suite,
                  const std::vector<std::string>& notes, const std::filesystem::path& folder,
                  const std::string& name);
