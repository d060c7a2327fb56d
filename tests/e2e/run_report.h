// What a run under Wine or in the emulated machine left in its folder, as every such test prints it
// when it fails: the one report of scripts/wine_run_report.sh.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The report of `folder` (the runner's and the kit's reports, the end of Wine's logs, the watch's
// record, the screen's log, the folder's files), with the end of each of `logs` too; "" when the
// folder is not there.
std::string WineRunReport(const std::filesystem::path& scripts, const std::filesystem::path& folder,
                          const std::vector<std::filesystem::path>& logs = {});
