#include "tests/kit/kit_report.h"

#include <cstdio>
#include <fstream>

namespace {

std::string Seconds(unsigned ms) {
  char text[32];
  std::snprintf(text, sizeof(text), "%u.%u", ms / 1000, ms % 1000 / 100);
  return text;
}

std::string XmlEscaped(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

const char* Word(ReportEntry::Result result) {
  switch (result) {
    case ReportEntry::Result::kPassed:
      return "passed";
    case ReportEntry::Result::kFailed:
      return "FAILED";
    case ReportEntry::Result::kSkipped:
      return "skipped";
  }
  return "?";
}

std::string Code(win::DWORD code) {
  char text[32];
  std::snprintf(text, sizeof(text), "%lu (0x%08lX)", static_cast<unsigned long>(code),
                static_cast<unsigned long>(code));
  return text;
}

}  // namespace

std::string ExitCodesSeen(const Scenario& scenario, const Outcome& outcome) {
  std::string text =
      std::string(scenario.program == ProgramUnderTest::kInstaller ? "ZelquorInstaller.exe"
                                                                   : "ZelquorUpdater.exe") +
      " ended with " + Code(outcome.exitCode);
  if (outcome.otherExitCode) text += "; the second updater with " + Code(*outcome.otherExitCode);
  return text;
}

std::string RunnerNotStarted(unsigned long error, bool underWine) {
  std::string text = "the runner could not be started (error " + std::to_string(error) + ")";
  if (underWine && error == 1359) {
    text +=
        ": under Wine, the new process ended before it ran; when Wine's log says \"failed to map "
        "the shared user data\", Linux put the loader's heap where Wine maps that data: start Wine "
        "with setarch -R, as README.txt shows";
  }
  return text;
}

std::string ProgressLine(const ReportEntry& entry, std::size_t number, std::size_t count) {
  const std::string total = std::to_string(count);
  std::string position = std::to_string(number);
  position.insert(0, total.size() - position.size(), ' ');
  std::string line =
      "[" + position + "/" + total + "] " + Word(entry.result) + " " + entry.scenario;
  if (entry.result == ReportEntry::Result::kSkipped) return line + ": " + entry.details;
  line += " (program " + Seconds(entry.programMs) + " s of " + Seconds(entry.wholeMs) + " s)";
  return entry.codes.empty() ? line : line + ": " + entry.codes;
}

bool WriteReports(const std::vector<ReportEntry>& entries, const std::string& suite,
                  const std::vector<std::string>& notes, const std::filesystem::path& folder,
                  const std::string& name) {
  std::size_t failed = 0;
  std::size_t skipped = 0;
  unsigned totalMs = 0;
  for (const ReportEntry& entry : entries) {
    failed += entry.result == ReportEntry::Result::kFailed;
    skipped += entry.result == ReportEntry::Result::kSkipped;
    totalMs += entry.wholeMs;
  }
  std::ofstream text(folder / (name + ".txt"), std::ios::binary);
  text << suite << ": " << entries.size() - failed - skipped << " passed, " << failed << " failed, "
       << skipped << " skipped, of " << entries.size() << " scenarios\n";
  for (const std::string& note : notes) text << note << "\n";
  text << "\n";
  for (const ReportEntry& entry : entries) {
    text << Word(entry.result) << " " << entry.scenario;
    if (!entry.codes.empty()) text << "\n  " << entry.codes;
    if (!entry.details.empty()) text << "\n  " << entry.details;
    text << "\n";
  }
  std::ofstream xml(folder / (name + ".xml"), std::ios::binary);
  xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites>\n<testsuite name=\""
      << XmlEscaped(suite) << "\" tests=\"" << entries.size() << "\" failures=\"" << failed
      << "\" skipped=\"" << skipped << "\" time=\"" << Seconds(totalMs) << "\">\n";
  if (!notes.empty()) {
    xml << "<properties>\n";
    for (const std::string& note : notes) {
      xml << "<property name=\"kit\" value=\"" << XmlEscaped(note) << "\"/>\n";
    }
    xml << "</properties>\n";
  }
  for (const ReportEntry& entry : entries) {
    xml << "<testcase classname=\"" << XmlEscaped(suite) << "\" name=\""
        << XmlEscaped(entry.scenario) << "\" time=\"" << Seconds(entry.wholeMs) << "\"";
    const std::string codes =
        entry.codes.empty() ? "" : "<system-out>" + XmlEscaped(entry.codes) + "</system-out>";
    if (entry.result == ReportEntry::Result::kPassed) {
      xml << (codes.empty() ? "/>\n" : ">" + codes + "</testcase>\n");
    } else if (entry.result == ReportEntry::Result::kSkipped) {
      xml << "><skipped message=\"" << XmlEscaped(entry.details) << "\"/></testcase>\n";
    } else {
      xml << "><failure message=\"the outcome differs from the expected one\">"
          << XmlEscaped(entry.details) << "</failure>" << codes << "</testcase>\n";
    }
  }
  xml << "</testsuite>\n</testsuites>\n";
  return static_cast<bool>(text) && static_cast<bool>(xml);
}
