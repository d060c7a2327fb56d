// What the test kit asks of the Windows it runs on: who runs it, whether a real Zelquor is there,
// the user's folders, the debug output of the programs under test, and runs whose every process
// ends before the next.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// An environment variable's value, "" when it is not set.
std::wstring Environment(const wchar_t* name);
std::string Utf8(const std::wstring& text);

bool RunsAsAdministrator();

// Whether this is Wine rather than Windows (its ntdll says so).
bool UnderWine();

// Why the kit must not run here (a real Zelquor is installed or running), or "" when it may.
std::string RealZelquorFound();

// The user's temporary folder (its long form) and roaming application-data folder.
std::filesystem::path TempFolder();
std::filesystem::path AppDataFolder();

// OutputDebugString lines, as a debugger without a debuggee sees them, of the processes whose
// program lies under `folder`, from Start to Stop. Other programs of the session are left out.
class DebugOutput {
 public:
  explicit DebugOutput(std::filesystem::path folder);
  ~DebugOutput();
  DebugOutput(const DebugOutput&) = delete;
  DebugOutput& operator=(const DebugOutput&) = delete;
  // False when another debugger of the session already listens.
  bool Start();
  std::vector<std::u16string> Stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// How a run ended.
struct RunEnd {
  bool started = false;
  unsigned long startError = 0;  // why it did not start: the system's error code
  bool timedOut = false;         // the runner did not end in time and was ended
  bool leftProcesses = false;    // processes of the run were still there after the wait and ended
  unsigned long exitCode = 0;
};

// Runs `program` in `folder` with TMP and TEMP naming `temp`, through the kit's one process watch:
// waits for it at most `timeoutMs`, then up to `drainMs` for the processes it started, and ends
// whatever of the run is left.
RunEnd RunAndEndEverything(const std::filesystem::path& program,
                           const std::filesystem::path& folder, const std::filesystem::path& temp,
                           unsigned timeoutMs, unsigned drainMs);

// The certificate (DER) a trusted root of the machine for as long as this lives: what a signed
// release's scenarios need of their throwaway maker's root. A root the machine already trusted is
// left as it was; one added here is taken out again.
class TrustedRootForTheRun {
 public:
  explicit TrustedRootForTheRun(const std::filesystem::path& certificate);
  ~TrustedRootForTheRun();
  TrustedRootForTheRun(const TrustedRootForTheRun&) = delete;
  TrustedRootForTheRun& operator=(const TrustedRootForTheRun&) = delete;
  bool Trusted() const { return trusted_; }

 private:
  std::vector<unsigned char> certificate_;
  bool trusted_ = false;
  bool added_ = false;
};

// Takes away what the real setup programs of the scenarios installed: the test product's Windows
// Installer packages, and the folder Zelquor in the program files. The kit runs only where no real
// Zelquor is, so whatever is there is the scenarios'.
void RemoveTestInstallations();

// The visible top-level windows that appear from Start to Stop, polled as a person glancing at the
// screen would see them: a line "HANDLE TITLE" each time one is seen (a window may be seen before
// it has its title, or as it goes).
class WindowWatch {
 public:
  WindowWatch();
  ~WindowWatch();
  WindowWatch(const WindowWatch&) = delete;
  WindowWatch& operator=(const WindowWatch&) = delete;
  bool Start();
  std::string Stop();
  // What it saw and when (milliseconds after Start), and how long and how often it looked.
  std::string Record() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Whether the watch above sees a window of the kit's own that it shows for a moment: without it, a
// scenario that watches the screen and sees nothing would pass on a watch that sees nothing.
bool WindowWatchSeesAWindow();

// What a crash shows on this machine, put so that it shows nothing for as long as this lives: a
// crash scenario judges the error boxes a program leaves, and a "... has stopped working" dialog
// (Windows Error Reporting's, DontShowUI) or Wine's debugger's (ShowCrashDialog) would be one of
// them, and wait for a person. What each value was is written to `record` before it is changed and
// put back afterwards; a record left by a run cut short is put back first.
class CrashDialogsOffForTheRun {
 public:
  explicit CrashDialogsOffForTheRun(std::filesystem::path record);
  ~CrashDialogsOffForTheRun();
  CrashDialogsOffForTheRun(const CrashDialogsOffForTheRun&) = delete;
  CrashDialogsOffForTheRun& operator=(const CrashDialogsOffForTheRun&) = delete;
  // A line each of what was found and done, for the report.
  const std::vector<std::string>& Said() const { return said_; }
  // False when a value could not be set: a crash may bring up a dialog in this run.
  bool Off() const { return off_; }

 private:
  std::filesystem::path record_;
  std::vector<std::string> said_;
  bool off_ = true;
};
