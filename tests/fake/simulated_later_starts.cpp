// The simulated Windows: programs that someone else starts while the run goes on, and what a
// product leaves of the file it was saving in its exit path when it ends.
#include <algorithm>
#include <fstream>
#include <utility>

#include "tests/fake/simulated_windows.h"
#include "tests/fake/test_text.h"

using namespace win;

namespace {

// Who starts them: the person's shell, which the world does not show.
constexpr DWORD kShellProcessId = 4;

}  // namespace

DWORD SimulatedWindows::StartNow(const std::u16string& path, const std::u16string& commandLine,
                                 const SimProgram& program) {
  const DWORD id =
      StartProcess(path, program, kShellProcessId, false, path.substr(0, path.rfind(u'\\')));
  ProcessById(id)->commandLine = commandLine;
  if (ProcessById(id)->codeToRun) {
    RunProgramCode(id);
    SimProcess* process = ProcessById(id);
    if (process->running && process->endsAt <= clock_) Finish(*process);
  }
  return id;
}

void SimulatedWindows::ScheduleStartsAfter(const std::u16string& path) {
  for (PendingStart& pending : laterStarts_) {
    if (pending.at == kNever && !pending.start.whenAPromptShows &&
        FoldCase(pending.start.afterStartOf) == FoldCase(path)) {
      pending.at = Later(pending.start.afterMs);
    }
  }
}

void SimulatedWindows::ScheduleStartsAfterEnd(const std::u16string& path) {
  for (PendingStart& pending : laterStarts_) {
    if (pending.at == kNever && !pending.start.afterEndOf.empty() &&
        FoldCase(pending.start.afterEndOf) == FoldCase(path)) {
      const SimProcess* watcher = ProcessById(pending.start.watcher);
      if (watcher != nullptr && watcher->running) {
        pending.at = Later(pending.start.afterMs);
      }
    }
  }
  // One that restarts it at once does so before anyone can look again.
  for (auto pending = laterStarts_.begin(); pending != laterStarts_.end(); ++pending) {
    if (pending->at != clock_ || pending->start.afterEndOf.empty()) continue;
    const SimLaterStart start = pending->start;
    pending->at = kNever;
    laterStarted_.push_back(StartNow(start.path, start.commandLine, start.program));
    return;
  }
}

void SimulatedWindows::StartWhatIsDue(std::uint64_t time) {
  for (;;) {
    auto due = laterStarts_.end();
    for (auto pending = laterStarts_.begin(); pending != laterStarts_.end(); ++pending) {
      if (pending->at <= time && (due == laterStarts_.end() || pending->at < due->at)) {
        due = pending;
      }
    }
    if (due == laterStarts_.end()) return;
    const SimLaterStart start = due->start;
    const std::uint64_t at = due->at;
    laterStarts_.erase(due);
    // What ends before it, ends first.
    for (std::size_t i = 0; i < processes_.size(); ++i) {
      if (!processes_[i].running || processes_[i].endsAt > at) continue;
      const std::uint64_t now = std::exchange(clock_, std::max(clock_, processes_[i].endsAt));
      Finish(processes_[i]);
      clock_ = std::max(now, clock_);
    }
    clock_ = std::max(clock_, at);
    // A watchdog is ready for the next end.
    if (!start.afterEndOf.empty()) laterStarts_.push_back({start, kNever});
    laterStarted_.push_back(StartNow(start.path, start.commandLine, start.program));
  }
}

void SimulatedWindows::StartWhatAPromptStarts() {
  for (auto pending = laterStarts_.begin(); pending != laterStarts_.end();) {
    if (!pending->start.whenAPromptShows) {
      ++pending;
      continue;
    }
    const SimLaterStart start = pending->start;
    pending = laterStarts_.erase(pending);
    laterStarted_.push_back(StartNow(start.path, start.commandLine, start.program));
    pending = laterStarts_.begin();
  }
}

void SimulatedWindows::WriteWhatWasSaved(const SimProcess& process) {
  if (process.program.savesFile.empty() || process.exitPathFrom == 0) return;
  const std::string& bytes = process.program.savedBytes;
  std::size_t written = bytes.size();
  const std::uint64_t took = process.program.endsAfterCloseMs
                                 ? *process.program.endsAfterCloseMs * kPerMillisecond
                                 : kNever;
  const std::uint64_t spent = process.endedAt - process.exitPathFrom;
  if (spent < took) {
    // Ended on the way: the pieces it had written by then.
    written = took == kNever ? 0 : static_cast<std::size_t>(bytes.size() * spent / took);
    written -= written % SimProgram::kSavedPiece;
  }
  std::ofstream file(HostPathOf(process.program.savesFile), std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(written));
}

DWORD SimulatedWindows::GetTickCount() {
  Record("GetTickCount");  // cannot fail
  return static_cast<DWORD>(clock_ / kPerMillisecond);
}
