/*
 * Builds one shell command that sources the report script and calls its function, runs it through
 * popen and returns what it printed to standard output, or an empty string when popen fails.
 */
#include "tests/e2e/run_report.h"

#include <cstdio>

namespace fs = std::filesystem;

namespace {

// Single quotes for the shell, any single quote in the path closed and reopened around it.
std::string Quoted(const fs::path& path) {
  std::string quoted = "'";
  for (const char c : path.string()) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

std::string WineRunReport(const fs::path& scripts, const fs::path& folder,
                          const std::vector<fs::path>& logs) {
  // The first word after the quoted script becomes $0, which is sourced; "$@" then holds the
  // folder and after it the logs.
  std::string command = "bash -c '. \"$0\" && wine_run_report \"$@\"' " +
                        Quoted(scripts / "wine_run_report.sh") + " " + Quoted(folder);
  for (const fs::path& log : logs) command += " " + Quoted(log);
  std::string report;
  if (FILE* const output = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t read; (read = std::fread(buffer, 1, sizeof(buffer), output)) > 0;)
      report.append(buffer, read);
    pclose(output);
  }
  return report;
}
