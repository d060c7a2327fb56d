class SimulatedWindows;

// A small simulated Windows for host tests: files, programs that the shell starts (with their exit
// codes and children), processes and handles, special folders, the debug trace. Tests build a
// world, run the programs' code against it and look at the world afterwards.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/windows_api.h"

// Thrown by ExitProcess, so that code after it is provably never reached.
struct ProcessExit {
  win::UINT code;
};

// What a program file does when it is started.
struct SimProgram {
  win::DWORD exitCode = 0;
  // Program files it starts when it starts, in this order; each runs as its own program says.
  std::vector<std::u16string> children;
  // It waits for its children, so they have ended by the time it ends.
  bool waitsForChildren = false;
  // The shell hands the file to a process that is already running: no process comes back.
  bool shellHandsNoProcess = false;
  // Failures of the process made from it.
  bool cannotBeOpened = false;
  bool waitFails = false;
  bool exitCodeUnreadable = false;
  // A program of ours, run for real inside this world when something waits for it: the process
  // becomes the current one, and the code it returns is its exit code.
  std::function<win::UINT(SimulatedWindows&)> runsCode;

  // Libraries the process has loaded (full paths); its own executable is always its first module.
  std::vector<std::u16string> libraries;
  // A 64-bit program: a 32-bit caller on 64-bit Windows cannot read its module list.
  bool is64Bit = false;
  bool terminationFails = false;
  // Terminated, it is still ending when a wait of limited time is over.
  bool outlivesTerminationWait = false;
  // It ends right after a process list has named it.
  bool vanishesAfterListing = false;
};

struct SimProcess {
  win::DWORD id = 0;
  win::DWORD parentId = 0;
  std::u16string imagePath;
  std::u16string commandLine;
  SimProgram program;
  bool running = true;
  win::DWORD exitCode = win::STILL_ACTIVE;
  bool terminated = false;  // by TerminateProcess
};

// What the program under test asked the shell for.
struct SimShellRequest {
  win::DWORD mask;
  bool hasOwner;
  std::u16string verb;
  std::u16string file;
  std::u16string parameters;
  bool hasDirectory;
  int show;
};

// What the program under test asked the shell's file operation for.
struct SimFileOperation {
  bool hasOwner;
  win::UINT function;
  std::u16string from;  // the whole list, with its NULs
  std::u16string to;
  win::FILEOP_FLAGS flags;
  win::BOOL anyOperationsAborted;
  bool hasNameMappings;
  bool hasProgressTitle;
};

enum class SimWow64 { kMissing, kFails, kNo, kYes };

// What a top-level window of another program does with WM_CLOSE.
enum class SimCloseAnswer {
  kClosesAndEnds,     // its window closes and its process ends at once
  kIgnores,           // nothing happens
  kClosesAndLingers,  // its window closes; its process takes a while to end (still running after)
};

struct SimWindow {
  win::HWND handle;
  win::DWORD ownerId;
  std::u16string className;
  SimCloseAnswer answer;
  bool open = true;
};

struct SimMessage {
  win::HWND window;
  win::UINT message;
  win::WPARAM wParam;
  win::LPARAM lParam;
};

// What befell other programs, in the order it happened.
enum class SimEventKind { kCloseMessage, kTermination, kShellStart };

struct SimEvent {
  SimEventKind kind;
  win::DWORD processId;
};

class SimulatedWindows final : public WindowsApi {
 public:
  static constexpr win::DWORD kOwnProcessId = 100;

  // The program under test runs from `modulePath` with `commandLine`, as process kOwnProcessId.
  SimulatedWindows(std::u16string modulePath, std::u16string commandLine);

  // The world. Paths compare without regard to letter case, as on Windows.
  void AddFile(const std::u16string& path);
  void AddFolder(const std::u16string& path);
  void AddProgram(const std::u16string& path, const SimProgram& program);
  // A process that is already running, started by `parentId`; returns its id.
  win::DWORD AddRunningProcess(const std::u16string& imagePath, win::DWORD parentId,
                               const SimProgram& program = {});
  // An empty folder path makes the special-folder lookup fail.
  void SetAppDataFolder(const std::u16string& path) { appDataFolder_ = path; }
  void SetAppDataPathUnreadable() { appDataPathUnreadable_ = true; }
  void SetOwnPathUnreadable() { ownPathUnreadable_ = true; }
  void SetWow64(SimWow64 wow64) { wow64_ = wow64; }
  void SetSnapshotFails() { snapshotFails_ = true; }

  // Makes the call at position `index` of the run (0: the first call recorded) fail with the
  // failure value Windows documents for it. Every simulated call takes part through Record.
  void FailCallAt(std::size_t index) { failCallAt_ = index; }

  // Observations.
  const std::vector<std::string>& Calls() const { return calls_; }
  bool Called(const std::string& name) const;
  const std::vector<SimShellRequest>& ShellRequests() const { return shellRequests_; }
  // Paths of the processes made so far, in the order they were started.
  std::vector<std::u16string> Started() const;
  const std::vector<SimProcess>& Processes() const { return processes_; }
  const SimProcess* FindProcess(const std::u16string& imagePath) const;
  const std::vector<std::u16string>& DebugTrace() const { return debugTrace_; }
  const std::vector<win::DWORD>& OpenProcessRights() const { return openProcessRights_; }
  std::size_t OpenHandleCount() const { return handles_.size(); }
  int OpenFolderLists() const { return openFolderLists_; }
  // Error boxes the shell showed for programs it could not start.
  int ShellErrorBoxes() const { return shellErrorBoxes_; }
  win::DWORD DllDirectoryFlags() const { return dllDirectoryFlags_; }
  win::DWORD CommonControlClasses() const { return commonControlClasses_; }

  // Windows of other programs. Handles count up from 0x10000; the first window added is the
  // topmost. Windows close when their process ends.
  win::HWND AddTopLevelWindow(win::DWORD ownerId, const std::u16string& className,
                              SimCloseAnswer answer);
  const std::vector<SimWindow>& TopLevelWindows() const { return windows_; }
  const std::vector<SimMessage>& SentMessages() const { return messages_; }
  // WM_CLOSE messages delivered to open windows of the process.
  int CloseMessagesTo(win::DWORD processId) const;
  // Closes sent, terminations and programs started through the shell, in order.
  const std::vector<SimEvent>& Events() const { return events_; }
  const SimProcess* FindProcess(win::DWORD id) const;

  // WindowsApi.
  win::DWORD GetModuleFileNameW(win::HMODULE module, win::LPWSTR buffer, win::DWORD size) override;
  win::LPCWSTR GetCommandLineW() override;
  win::BOOL PathRemoveFileSpecW(win::LPWSTR path) override;
  win::LPWSTR PathAddBackslashW(win::LPWSTR path) override;
  win::BOOL PathFileExistsW(win::LPCWSTR path) override;
  win::HRESULT SHGetSpecialFolderLocation(win::HWND owner, int folder,
                                          win::LPITEMIDLIST* list) override;
  win::BOOL SHGetPathFromIDListW(win::LPITEMIDLIST list, win::LPWSTR path) override;
  void ILFree(win::LPITEMIDLIST list) override;
  win::BOOL ShellExecuteExW(win::SHELLEXECUTEINFOW* info) override;
  win::DWORD WaitForSingleObject(win::HANDLE handle, win::DWORD milliseconds) override;
  win::BOOL GetExitCodeProcess(win::HANDLE process, win::DWORD* exitCode) override;
  win::DWORD GetProcessId(win::HANDLE process) override;
  win::HANDLE OpenProcess(win::DWORD access, win::BOOL inherit, win::DWORD processId) override;
  win::BOOL CloseHandle(win::HANDLE handle) override;
  win::HANDLE GetCurrentProcess() override;
  win::HANDLE CreateToolhelp32Snapshot(win::DWORD flags, win::DWORD processId) override;
  win::BOOL Process32FirstW(win::HANDLE snapshot, win::PROCESSENTRY32W* entry) override;
  win::BOOL Process32NextW(win::HANDLE snapshot, win::PROCESSENTRY32W* entry) override;
  [[noreturn]] void ExitProcess(win::UINT exitCode) override;
  win::HMODULE GetModuleHandleW(win::LPCWSTR moduleName) override;
  win::FARPROC GetProcAddress(win::HMODULE module, const char* name) override;
  win::BOOL IsWow64Process(win::HANDLE process, win::BOOL* wow64) override;
  win::BOOL SetDefaultDllDirectories(win::DWORD flags) override;
  void OutputDebugStringW(win::LPCWSTR text) override;
  win::BOOL InitCommonControlsEx(const win::INITCOMMONCONTROLSEX* controls) override;

  // Windows of other programs and their processes (simulated_top_level_windows.cpp,
  // simulated_process_list.cpp).
  win::HWND FindWindowW(win::LPCWSTR className, win::LPCWSTR windowName) override;
  win::BOOL EnumWindows(win::WNDENUMPROC callback, win::LPARAM lParam) override;
  int GetClassNameW(win::HWND window, win::LPWSTR className, int maxCount) override;
  win::LRESULT SendMessageW(win::HWND window, win::UINT message, win::WPARAM wParam,
                            win::LPARAM lParam) override;
  void PathStripPathW(win::LPWSTR path) override;
  win::BOOL EnumProcesses(win::DWORD* processIds, win::DWORD size,
                          win::DWORD* bytesReturned) override;
  win::BOOL EnumProcessModules(win::HANDLE process, win::HMODULE* modules, win::DWORD size,
                               win::DWORD* bytesNeeded) override;
  win::DWORD GetModuleFileNameExW(win::HANDLE process, win::HMODULE module, win::LPWSTR fileName,
                                  win::DWORD size) override;
  win::BOOL TerminateProcess(win::HANDLE process, win::UINT exitCode) override;
  win::BOOL QueryFullProcessImageNameW(win::HANDLE process, win::DWORD flags, win::LPWSTR exeName,
                                       win::DWORD* size) override;

 private:
  struct Handle {
    enum class Kind { kProcess, kSnapshot, kFind };
    static Handle Process(win::DWORD id, win::DWORD access = win::PROCESS_ALL_ACCESS) {
      return {Kind::kProcess, id, {}, 0, access};
    }
    static Handle Snapshot() { return {Kind::kSnapshot, 0, {}, 0, 0}; }
    static Handle Find() { return {Kind::kFind, 0, {}, 0, 0}; }
    Kind kind;
    win::DWORD processId;
    std::vector<win::PROCESSENTRY32W> entries;
    std::size_t next;
    win::DWORD access;  // rights a process handle was opened with
  };
  struct File {
    bool folder = false;
    bool program = false;
    SimProgram behaviour;
  };

  // Records a call by name; true when the test asked for this very call to fail.
  bool Record(const char* name) {
    calls_.push_back(name);
    return calls_.size() - 1 == failCallAt_;
  }
  win::HANDLE NewHandle(Handle handle);
  Handle* FindHandle(win::HANDLE handle, Handle::Kind kind);
  SimProcess* ProcessById(win::DWORD id);
  SimProcess* ProcessOf(win::HANDLE handle);
  const File* FindFile(const std::u16string& path) const;
  win::DWORD StartProcess(const std::u16string& path, const SimProgram& program, win::DWORD parent);
  void EndProcess(win::DWORD id);
  win::BOOL NextEntry(win::HANDLE snapshot, win::PROCESSENTRY32W* entry);
  // The process behind a handle opened with all of `rights` (the current-process handle has all).
  SimProcess* ProcessWithRights(win::HANDLE handle, win::DWORD rights);
  SimWindow* WindowOf(win::HWND window);
  // The process ends as TerminateProcess ends it: at once, with `exitCode`, its windows closed.
  void EndByTermination(SimProcess& process, win::DWORD exitCode);
  void CloseWindowsOf(win::DWORD processId);

  win::DWORD currentProcessId_ = kOwnProcessId;
  std::map<std::u16string, File> files_;  // by folded path
  std::vector<SimProcess> processes_;
  std::map<std::uintptr_t, Handle> handles_;
  std::uintptr_t nextHandle_ = 0x100;
  win::DWORD nextProcessId_ = 1000;
  std::u16string appDataFolder_;
  bool appDataPathUnreadable_ = false;
  bool ownPathUnreadable_ = false;
  bool snapshotFails_ = false;
  SimWow64 wow64_ = SimWow64::kYes;
  int openFolderLists_ = 0;
  int shellErrorBoxes_ = 0;
  win::DWORD dllDirectoryFlags_ = 0;
  win::DWORD commonControlClasses_ = 0;
  std::vector<std::string> calls_;
  std::size_t failCallAt_ = static_cast<std::size_t>(-1);
  std::vector<SimShellRequest> shellRequests_;
  std::vector<std::u16string> debugTrace_;
  std::vector<win::DWORD> openProcessRights_;
  std::vector<SimWindow> windows_;
  std::vector<SimMessage> messages_;
  std::vector<SimEvent> events_;

  // Files and folders on the host (simulated_file_tree.cpp). A Windows folder mapped to a host
  // folder lives there with everything inside it: files with their bytes, folders, and symbolic
  // links, which read as reparse points (as junctions and symbolic links do on Windows). DOS
  // attributes are kept as Wine keeps them (host_attributes.h), so Wine reads the same tree alike.
  // Folders are created, listed and copied only in mapped folders. Paths compare without regard to
  // letter case up to the mapped folder; below it, as the host names them.
 public:
  // The host folder is taken as it is: a missing one is a missing folder.
  void MapFolderToHost(const std::u16string& windowsPath, const std::filesystem::path& hostPath);
  // The host path of a path in a mapped folder (a trailing backslash kept as a trailing "/"), or an
  // empty path when it lies in none.
  std::filesystem::path HostPathOf(const std::u16string& windowsPath) const;
  // What GetTempPathW reports, ending in a backslash; empty: it fails.
  void SetTempFolder(const std::u16string& path) { tempFolder_ = path; }
  // The shell's copy stops with an error once it has copied this many files in the run.
  void SetCopyFailsAfter(int files) { copyFailsAfter_ = files; }
  const std::vector<SimFileOperation>& FileOperations() const { return fileOperations_; }
  // Progress windows, questions and error boxes that the shell's file operations showed.
  int FileOperationWindows() const { return fileOperationWindows_; }

  win::DWORD GetTempPathW(win::DWORD bufferLength, win::LPWSTR buffer) override;
  win::BOOL CreateDirectoryW(win::LPCWSTR path, win::SECURITY_ATTRIBUTES* security) override;
  win::DWORD GetFileAttributesW(win::LPCWSTR path) override;
  win::HANDLE FindFirstFileW(win::LPCWSTR pattern, win::WIN32_FIND_DATAW* found) override;
  win::BOOL FindNextFileW(win::HANDLE search, win::WIN32_FIND_DATAW* found) override;
  win::BOOL FindClose(win::HANDLE search) override;
  // Set by the calls of this section only.
  win::DWORD GetLastError() override { return lastError_; }
  int SHFileOperationW(win::SHFILEOPSTRUCTW* operation) override;

 private:
  struct HostFolder {
    std::u16string foldedPath;  // no trailing backslash
    std::filesystem::path hostPath;
  };
  int CopyHostEntry(const std::filesystem::path& from, const std::filesystem::path& to,
                    win::FILEOP_FLAGS flags);

  std::vector<HostFolder> hostFolders_;
  std::map<std::uintptr_t, std::vector<win::WIN32_FIND_DATAW>> listings_;  // by find handle
  std::u16string tempFolder_;
  int copyFailsAfter_ = -1;
  int filesCopied_ = 0;
  std::vector<SimFileOperation> fileOperations_;
  int fileOperationWindows_ = 0;
  win::DWORD lastError_ = 0;
};
