class SimulatedWindows;

// A small simulated Windows for host tests: files, programs that the shell starts (with their exit
// codes and children), processes and handles, special folders, the debug trace. Tests build a
// world, run the programs' code against it and look at the world afterwards.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/windows_api.h"

// Thrown by ExitProcess, so that code after it is provably never reached.
struct ProcessExit {
  win::UINT code;
};

// Thrown by a call past the limit set with LimitCalls, and by a wait without a time limit for a
// process that never ends: the run would not end.
struct RunDoesNotEnd {};

// The console host that Windows 8 and later (and Wine) start as the first child of every console
// program, before anything the program starts itself; it ends when its program has ended.
enum class SimConsoleHost {
  kNone,                // a GUI program (or Windows 7, whose console hosts are not its children)
  kEndsWithTheProgram,  // gone by the time anyone looks at the program's children
  kOutlivesTheProgram,  // still running for a moment after the program has ended
};

// What a program file does when it is started.
struct SimProgram {
  win::DWORD exitCode = 0;
  // How long it runs from its start before it ends by itself, in milliseconds of the simulated
  // clock. Unset: a program that is started ends as soon as it has started its children; a process
  // already running when the world is made (AddRunningProcess) runs until something ends it.
  std::optional<std::uint64_t> lifetimeMs;
  // It starts this long after whatever starts it (milliseconds of the simulated clock): from a
  // tick (15.625 ms) on, its creation time is a later tick than its parent's, as is common on
  // Windows. Its lifetime counts from its start.
  std::uint64_t startsAfterMs = 0;
  // Program files it starts when it starts, in this order; each runs as its own program says.
  std::vector<std::u16string> children;
  // It waits for its children, so they have ended by the time it ends.
  bool waitsForChildren = false;
  // Its lifetime begins only once the file `waitsForFile` exists, or `waitsForFileAtMostMs` after
  // its start should the file not come: then it ends with `codeWithoutWaitedFile`.
  std::u16string waitsForFile;
  std::uint64_t waitsForFileAtMostMs = 0;
  win::DWORD codeWithoutWaitedFile = 0;
  // Once it has ended, whoever started it writes this file (a runner's note that it is over).
  std::u16string fileAtItsEnd;
  // The shell hands the file to a process that is already running: no process comes back.
  bool shellHandsNoProcess = false;
  // Failures of the process made from it.
  bool cannotBeOpened = false;
  // It may be opened only to query a little about it and to wait for it
  // (PROCESS_QUERY_LIMITED_INFORMATION, SYNCHRONIZE), as the system's session processes allow.
  bool opensOnlyForLimitedQuery = false;
  bool waitFails = false;
  bool exitCodeUnreadable = false;
  // A program of ours, run for real inside this world when something first waits for it: the
  // process becomes the current one, it ends when its code returns (the clock having moved by
  // whatever the code waited for), and the code it returns is its exit code.
  std::function<win::UINT(SimulatedWindows&)> runsCode;

  // As it starts, it tries what a program of the user's would do to its file: open it to move it
  // aside (delete access, sharing everything). The process records whether it could.
  bool triesToMove = false;
  // Libraries the process has loaded (full paths); its own executable is always its first module.
  std::vector<std::u16string> libraries;
  // A 64-bit program: a 32-bit caller on 64-bit Windows cannot read its module list.
  bool is64Bit = false;
  bool terminationFails = false;
  // Terminated, it takes this long to end (milliseconds of the simulated clock).
  std::uint64_t terminationDelayMs = 0;
  // It ends right after a process list has named it.
  bool vanishesAfterListing = false;

  // A file it reads as it starts (a setup program's package): beside itself, or with
  // `readsFileByRelativePath` in its current folder. Without it, it ends with `codeWithoutFile`.
  std::u16string readsFile;
  bool readsFileByRelativePath = false;
  win::DWORD codeWithoutFile = 0;

  // A console program: Windows gives it a console host.
  SimConsoleHost consoleHost = SimConsoleHost::kNone;
  // It ends by an access violation (its exit code is the exception's) when its time comes, and
  // Windows' error reporting starts as its child, to live a while after it.
  bool crashes = false;

  // What its process does once its main window has closed (SimCloseAnswer::kClosesAndLingers),
  // as a program does in its exit path: it ends by itself this long after the window closed
  // (unset: it runs until something ends it), having written `savesFile` (a path in a mapped
  // folder) with `savedBytes` in that time. Ended before it is done, it leaves the part it had
  // written by then, in pieces of kSavedPiece bytes.
  static constexpr std::size_t kSavedPiece = 1000;
  std::optional<std::uint64_t> endsAfterCloseMs;
  std::u16string savesFile;
  std::string savedBytes;
};

struct SimProcess {
  win::DWORD id = 0;
  win::DWORD parentId = 0;
  std::u16string imagePath;
  std::u16string commandLine;
  SimProgram program;
  bool running = true;
  win::DWORD exitCode = win::STILL_ACTIVE;
  bool terminated = false;    // by TerminateProcess
  bool couldBeMoved = false;  // its program tried to move its file aside (triesToMove) and could
  // Times on the simulated clock, in 100-nanosecond steps. The creation time is the clock's tick,
  // as Windows records it, so processes started within one tick share it.
  std::uint64_t createdAt = 0;
  std::uint64_t endsAt = 0;   // while running: when it will end (kNever: not by itself)
  std::uint64_t endedAt = 0;  // once ended: when, to the 100 nanoseconds
  win::DWORD endCode = 0;     // the code it will end with
  // While its program waits for a file: the code it ends with once the file has come.
  std::optional<win::DWORD> codeOnceFileCame = std::nullopt;
  bool codeToRun = false;  // its program's code has not run yet
  win::DWORD consoleHostId = 0;
  // Its current folder, the one it was started in: the starting process's, unless the start named
  // another.
  std::u16string currentFolder = u"";
  // When its window closed and its exit path began (its program's endsAfterCloseMs); 0: not yet.
  std::uint64_t exitPathFrom = 0;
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

// How a window's thread takes the messages sent to it.
enum class SimThread {
  kAnswers,       // it retrieves its messages, and handles WM_CLOSE within `answersAfterMs`
                  // (a box inside WM_CLOSE that the person answers then), retrieving meanwhile
  kStopped,       // it stopped retrieving them before the message came (a wait, a sleep, a loop)
  kStopsInClose,  // it takes WM_CLOSE and stops retrieving messages inside its handler
};

struct SimWindow {
  win::HWND handle;
  win::DWORD ownerId;
  std::u16string className;
  SimCloseAnswer answer;
  bool open = true;
  SimThread thread = SimThread::kAnswers;
  std::uint64_t answersAfterMs = 0;
  // When its thread last retrieved a message, once it has stopped doing so (the clock; kNever
  // while it answers).
  std::uint64_t lastRetrieval = static_cast<std::uint64_t>(-1);
  std::uint64_t resumesAfterMs = 0;
  std::uint64_t resumesAt = static_cast<std::uint64_t>(-1);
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
  std::uint64_t at;  // the simulated clock
};

// The restart prompt's world: dialog templates, bitmaps and icons among the program's resources,
// the dialog manager with its windows and the person who answers, drawing objects, the process
// token and restart requests.

struct SimControlTemplate {
  int id;
  std::u16string windowClass;  // "Button" or "Static"
  std::u16string text;
  win::DWORD style;         // child and visible included, as the template holds it
  int x, y, width, height;  // dialog units
};

struct SimDialogTemplate {
  win::DWORD style;
  win::DWORD exStyle;
  int x, y, width, height;  // dialog units
  std::u16string caption;
  int pointSize;
  int weight;
  bool italic;
  int charset;
  std::u16string typeface;
  std::vector<SimControlTemplate> controls;  // in tab order
};

// How the screen turns dialog units into pixels, and the frame the dialog manager puts around a
// dialog with a caption.
struct SimScreen {
  int baseUnitX = 7;   // pixels per 4 horizontal dialog units
  int baseUnitY = 13;  // pixels per 8 vertical dialog units
  int frameX = 3;
  int frameTop = 25;  // frame and caption
  int frameBottom = 3;
  win::RECT workArea = {0, 0, 1280, 984};
  int iconSize = 32;
  int dpi = 96;  // the display's scaling (100 %: 96, 125 %: 120, 150 %: 144, 200 %: 192)
};

// What the person at a dialog does once it shows.
enum class SimAnswer {
  kRestartLater,  // clicks the restart-later button (id 3)
  kRestartNow,    // clicks the restart-now button (IDOK)
  kEnter,         // presses Enter
  kNoDialog,      // the dialog cannot be made: DialogBoxParamW gives -1
  // The person ends the program from the task manager while the dialog is open: it ends there,
  // with exit code 1, as TerminateProcess would end it.
  kEndsTheProgram,
};

struct SimDialogWindow {
  win::HWND handle;
  win::HWND parent;
  int id;
  std::u16string windowClass;
  std::u16string text;
  win::DWORD style;
  win::DWORD exStyle;
  win::RECT rect;  // screen coordinates for a dialog, its client coordinates for a control
  win::HFONT font;
  bool fontRedrawn;
  win::HICON bigIcon;
  win::HICON smallIcon;
  bool alive;
};

struct SimMove {
  int id;  // 0 for the dialog
  win::RECT rect;
  bool repaint;
};

// How the program answered one WM_CTLCOLOR* message, and the colours it left in the context.
struct SimColourReply {
  win::UINT message;
  int id;  // 0 for the dialog
  win::LRESULT brush;
  win::COLORREF brushColour;  // CLR_INVALID when the reply is not a brush of the program's
  int backgroundMode;
  win::COLORREF backgroundColour;
};

struct SimGdiObject {
  enum class Kind {
    kBrush,
    kBitmap,
    kFont,
    kMemoryDc,
    kPaintDc,
    kControlDc,
    kScreenDc,
    kDialogFont
  };
  Kind kind;
  win::COLORREF colour;
  int width, height, bitsPerPixel;
  win::LOGFONTW font;
  win::HGDIOBJ selectedBitmap;  // device contexts
  int backgroundMode;
  win::COLORREF backgroundColour;
  int stretchMode = win::BLACKONWHITE;
  win::POINT brushOrigin;
  // Windows asks for the brush origin to be set after a change to HALFTONE, or the brush is
  // misaligned.
  bool brushAligned = true;
};

// A copy from a memory context; `rect` is where it went, the source's size tells a stretch.
struct SimBlit {
  win::HDC target;
  bool toPaintDc;
  win::RECT rect;
  win::HGDIOBJ bitmap;  // the one selected into the source
  int sourceX, sourceY;
  win::DWORD rop;
  int sourceWidth, sourceHeight;
  bool stretched;          // StretchBlt rather than BitBlt
  int stretchMode;         // the target's, at the time of the copy
  win::POINT brushOrigin;  // the target's, at the time of the copy
  bool brushAligned;       // the target's origin set since its mode became HALFTONE
};

struct SimIconDraw {
  int x, y;
  win::HICON icon;
};

struct SimPrivilegeChange {
  win::BOOL disableAll;
  win::DWORD count;
  win::LUID luid;
  win::DWORD attributes;
  bool previousStateAsked;
};

struct SimRestartRequest {
  win::UINT flags;
  win::DWORD reason;
  bool accepted;  // Windows refuses unless the shutdown privilege is enabled
};

// Who owns a file or folder: whether a link there is an administrator's.
enum class SimOwner { kUser, kAdministrators, kSystem, kTrustedInstaller };

// A file opened by the program under test.
struct SimFileOpen {
  std::u16string path;
  win::DWORD access;
  win::DWORD share;
  win::DWORD flags;
  bool opened;
};

// What a program file's Authenticode signature is, as Windows judges it.
enum class SimTrust {
  kUnsigned,       // no signature: TRUST_E_NOSIGNATURE
  kValid,          // signed, its chain ends in a trusted root
  kBadDigest,      // signed, then changed: TRUST_E_BAD_DIGEST
  kUntrustedRoot,  // signed with a certificate no trusted root vouches for: CERT_E_UNTRUSTEDROOT
};

struct SimSignature {
  SimTrust trust = SimTrust::kUnsigned;
  std::vector<win::BYTE> subject;  // the signer's certificate subject, DER
};

struct SimLibraryLoad {
  std::u16string path;
  win::DWORD flags;
  bool loaded;
};

// A WinVerifyTrust verification: what it was asked, and of which file.
struct SimTrustCheck {
  std::u16string path;  // the file it read
  bool throughHandle;   // it read the file through the handle the caller held
  win::DWORD uiChoice;
  win::DWORD revocationChecks;
  win::DWORD providerFlags;
  win::DWORD uiContext;
  bool noWindow;  // no interactive user: INVALID_HANDLE_VALUE as its window
};

struct SimMitigation {
  win::PROCESS_MITIGATION_POLICY policy;
  win::DWORD flags;
  std::size_t length;
};

class SimulatedWindows final : public WindowsApi {
 public:
  static constexpr win::DWORD kOwnProcessId = 100;
  // Windows' own helpers, started as children of a console program and of one that crashed.
  static constexpr char16_t kConsoleHost[] = u"C:\\Windows\\System32\\conhost.exe";
  static constexpr char16_t kCrashReporter[] = u"C:\\Windows\\System32\\WerFault.exe";
  // How long a console host outlives its program, when it does, and how long the error reporting
  // lives after the crash (a person may be reading its dialog).
  static constexpr std::uint64_t kConsoleHostLingersMs = 50;
  static constexpr std::uint64_t kCrashReportMs = 3000;

  // The program under test runs from `modulePath` with `commandLine`, as process kOwnProcessId.
  SimulatedWindows(std::u16string modulePath, std::u16string commandLine);

  // The world. Paths compare without regard to letter case, as on Windows.
  void AddFile(const std::u16string& path);
  void AddFolder(const std::u16string& path);
  void AddProgram(const std::u16string& path, const SimProgram& program);
  // A process that is already running, started by `parentId` now; returns its id. It runs until
  // something ends it, unless `program` gives it a lifetime (counted from now).
  win::DWORD AddRunningProcess(const std::u16string& imagePath, win::DWORD parentId,
                               const SimProgram& program = {});
  // An empty folder path makes the special-folder lookup fail.
  void SetAppDataFolder(const std::u16string& path) { appDataFolder_ = path; }
  void SetAppDataPathUnreadable() { appDataPathUnreadable_ = true; }
  void SetOwnPathUnreadable() { ownPathUnreadable_ = true; }
  // The programs' blocks of memory together may hold at most this many bytes: a list or path
  // that must grow past it finds no memory, as when a machine's memory runs out.
  void SetAvailableMemory(std::size_t bytes) { availableMemory_ = bytes; }
  // Blocks given and not yet freed.
  std::size_t LiveMemoryBlocks() const { return memoryBlocks_.size(); }
  // The program under test's current folder (by default, the folder it lies in).
  void SetCurrentFolder(const std::u16string& path);
  void SetWow64(SimWow64 wow64) { wow64_ = wow64; }
  void SetSnapshotFails() { snapshotFails_ = true; }

  // Makes the call at position `index` of the run (0: the first call recorded) fail with the
  // failure value Windows documents for it. Every simulated call takes part through Record.
  void FailCallAt(std::size_t index) { failCallAt_ = index; }
  // Makes every call of that name fail the same way.
  void FailCallsNamed(const std::string& name) { failCallsNamed_.insert(name); }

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
  // Module handles asked about that name none of the process's modules.
  int UnknownModulesAsked() const { return unknownModulesAsked_; }
  // Process ids asked about that no process ever had.
  int UnknownProcessesAsked() const { return unknownProcessesAsked_; }
  // Handles waited for or closed that were never handed out, or were closed already.
  int UnknownHandlesUsed() const { return unknownHandlesUsed_; }
  win::DWORD DllDirectoryFlags() const { return dllDirectoryFlags_; }
  win::DWORD CommonControlClasses() const { return commonControlClasses_; }

  // Windows of other programs. Handles count up from 0x10000; the first window added is the
  // topmost. Windows close when their process ends.
  win::HWND AddTopLevelWindow(win::DWORD ownerId, const std::u16string& className,
                              SimCloseAnswer answer);
  // Its thread as SimThread says: with kAnswers, `milliseconds` is how long it takes to handle
  // WM_CLOSE; with kStopped, how long ago it stopped retrieving messages, and `resumesAfterMs`
  // (0: never) how long after WM_CLOSE is sent it comes back and handles it.
  void SetWindowThread(win::HWND window, SimThread thread, std::uint64_t milliseconds = 0,
                       std::uint64_t resumesAfterMs = 0);
  // After this long without retrieving a message a thread is hung (Windows' "Not responding").
  static constexpr std::uint64_t kHungWindowMs = 5000;
  const std::vector<SimWindow>& TopLevelWindows() const { return windows_; }
  const std::vector<SimMessage>& SentMessages() const { return messages_; }
  // WM_CLOSE messages delivered to open windows of the process.
  int CloseMessagesTo(win::DWORD processId) const;
  // Closes sent, terminations and programs started through the shell, in order.
  const std::vector<SimEvent>& Events() const { return events_; }
  const SimProcess* FindProcess(win::DWORD id) const;

  // The restart prompt's world.
  static win::HMODULE OwnModule();
  void AddDialogResource(int id, const SimDialogTemplate& dialog) { dialogResources_[id] = dialog; }
  void AddBitmapResource(int id, int width, int height, int bitsPerPixel);
  void AddIconResource(int id) { iconResources_.insert(id); }
  void SetScreen(const SimScreen& screen) { screen_ = screen; }
  void SetAnswer(SimAnswer answer) { answer_ = answer; }
  // The answer at the first dialog shown in the run, whichever program shows it; later ones get
  // SetAnswer's.
  void SetFirstAnswer(SimAnswer answer) { firstAnswer_ = answer; }
  // The person minimises the dialog before anything is painted, and drags its icon.
  void SetDialogMinimised() { dialogMinimised_ = true; }
  void SetShutdownPrivilegeHeld(bool held) { shutdownPrivilegeHeld_ = held; }

  // What the restart prompt's world saw.
  int DialogsShown() const { return dialogsShown_; }
  // The dialog and its controls as the person saw them when answering last.
  const std::vector<SimDialogWindow>& DialogSeen() const { return dialogSeen_; }
  const std::vector<SimDialogWindow>& DialogWindows() const { return dialogWindows_; }
  const SimDialogWindow* WindowById(int id) const;  // the dialog's control, or 0 for the dialog
  std::size_t LiveWindowCount() const;
  const std::vector<SimMove>& Moves() const { return moves_; }
  const std::vector<SimColourReply>& ColourReplies() const { return colourReplies_; }
  const std::vector<SimBlit>& Blits() const { return blits_; }
  const std::vector<SimIconDraw>& IconDraws() const { return iconDraws_; }
  int DefaultPaints() const { return defaultPaints_; }
  int IconBackgroundsErased() const { return iconBackgroundsErased_; }
  // What the dialog gave for the icon dragged while minimised (WM_QUERYDRAGICON).
  win::LRESULT DragIconReply() const { return dragIconReply_; }
  // Drawing objects and device contexts the program made and has not deleted.
  std::vector<SimGdiObject> LiveGdiObjects() const;
  const SimGdiObject* GdiObject(win::HGDIOBJ object) const;
  const std::vector<win::DWORD>& TokenRights() const { return tokenRights_; }
  // Privilege names looked up; a name looked up on another system is marked "remote:".
  const std::vector<std::u16string>& PrivilegeLookups() const { return privilegeLookups_; }
  const std::vector<SimPrivilegeChange>& PrivilegeChanges() const { return privilegeChanges_; }
  const std::vector<SimRestartRequest>& RestartRequests() const { return restartRequests_; }

  // WindowsApi.
  win::DWORD GetModuleFileNameW(win::HMODULE module, win::LPWSTR buffer, win::DWORD size) override;
  win::LPCWSTR GetCommandLineW() override;
  win::BOOL PathRemoveFileSpecW(win::LPWSTR path) override;
  win::LPWSTR PathAddBackslashW(win::LPWSTR path) override;
  win::BOOL PathFileExistsW(win::LPCWSTR path) override;
  win::HLOCAL LocalAlloc(win::UINT flags, std::size_t bytes) override;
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
  // Messages sent with a reply callback, the updater's own message queue and the windows'
  // threads (simulated_window_threads.cpp).
  win::BOOL SendMessageCallbackW(win::HWND window, win::UINT message, win::WPARAM wParam,
                                 win::LPARAM lParam, win::SENDASYNCPROC callback,
                                 win::ULONG_PTR data) override;
  win::DWORD MsgWaitForMultipleObjects(win::DWORD count, const win::HANDLE* handles,
                                       win::BOOL waitAll, win::DWORD milliseconds,
                                       win::DWORD wakeMask) override;
  win::BOOL PeekMessageW(win::MSG* message, win::HWND window, win::UINT filterMin,
                         win::UINT filterMax, win::UINT removeMessage) override;
  win::BOOL PostThreadMessageW(win::DWORD threadId, win::UINT message, win::WPARAM wParam,
                               win::LPARAM lParam) override;
  win::DWORD GetCurrentThreadId() override;
  win::BOOL IsHungAppWindow(win::HWND window) override;
  win::BOOL IsWindow(win::HWND window) override;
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
  // Dialogs and windows (simulated_dialogs.cpp; SendMessageW above hands a dialog's windows on).
  win::INT_PTR DialogBoxParamW(win::HINSTANCE instance, win::LPCWSTR templateName, win::HWND parent,
                               win::DLGPROC dialogProc, win::LPARAM initParam) override;
  win::BOOL EndDialog(win::HWND dialog, win::INT_PTR result) override;
  win::HWND GetDlgItem(win::HWND dialog, int id) override;
  int GetDlgCtrlID(win::HWND window) override;
  win::BOOL SetWindowTextW(win::HWND window, win::LPCWSTR text) override;
  win::BOOL GetWindowRect(win::HWND window, win::RECT* rect) override;
  win::BOOL GetClientRect(win::HWND window, win::RECT* rect) override;
  win::BOOL ScreenToClient(win::HWND window, win::POINT* point) override;
  win::BOOL MoveWindow(win::HWND window, int x, int y, int width, int height,
                       win::BOOL repaint) override;
  win::LONG_PTR SetWindowLongPtrW(win::HWND window, int index, win::LONG_PTR value) override;
  win::LONG_PTR GetWindowLongPtrW(win::HWND window, int index) override;
  win::BOOL IsIconic(win::HWND window) override;
  int GetSystemMetrics(int index) override;
  win::BOOL SystemParametersInfoW(win::UINT action, win::UINT uiParam, void* pvParam,
                                  win::UINT winIni) override;
  win::HICON LoadIconW(win::HINSTANCE instance, win::LPCWSTR name) override;
  win::HBITMAP LoadBitmapW(win::HINSTANCE instance, win::LPCWSTR name) override;
  win::BOOL DrawIcon(win::HDC dc, int x, int y, win::HICON icon) override;
  win::HDC BeginPaint(win::HWND window, win::PAINTSTRUCT* paint) override;
  win::BOOL EndPaint(win::HWND window, const win::PAINTSTRUCT* paint) override;

  // Drawing objects and device contexts (simulated_drawing.cpp).
  win::HDC GetDC(win::HWND window) override;
  int ReleaseDC(win::HWND window, win::HDC dc) override;
  int GetDeviceCaps(win::HDC dc, int index) override;
  int MulDiv(int number, int numerator, int denominator) override;
  win::HBRUSH CreateSolidBrush(win::COLORREF color) override;
  win::HFONT CreateFontIndirectW(const win::LOGFONTW* font) override;
  int GetObjectW(win::HGDIOBJ object, int size, void* buffer) override;
  win::BOOL DeleteObject(win::HGDIOBJ object) override;
  win::HDC CreateCompatibleDC(win::HDC dc) override;
  win::BOOL DeleteDC(win::HDC dc) override;
  win::HGDIOBJ SelectObject(win::HDC dc, win::HGDIOBJ object) override;
  win::BOOL BitBlt(win::HDC dc, int x, int y, int width, int height, win::HDC source, int sourceX,
                   int sourceY, win::DWORD rop) override;
  int SetBkMode(win::HDC dc, int mode) override;
  win::COLORREF SetBkColor(win::HDC dc, win::COLORREF color) override;
  win::BOOL StretchBlt(win::HDC dc, int x, int y, int width, int height, win::HDC source,
                       int sourceX, int sourceY, int sourceWidth, int sourceHeight,
                       win::DWORD rop) override;
  int SetStretchBltMode(win::HDC dc, int mode) override;
  win::BOOL SetBrushOrgEx(win::HDC dc, int x, int y, win::POINT* previous) override;

  // Privileges and the system restart (simulated_restart.cpp).
  win::BOOL OpenProcessToken(win::HANDLE process, win::DWORD access, win::HANDLE* token) override;
  win::BOOL LookupPrivilegeValueW(win::LPCWSTR systemName, win::LPCWSTR name,
                                  win::LUID* luid) override;
  win::BOOL AdjustTokenPrivileges(win::HANDLE token, win::BOOL disableAll,
                                  win::TOKEN_PRIVILEGES* newState, win::DWORD bufferLength,
                                  win::TOKEN_PRIVILEGES* previousState,
                                  win::DWORD* returnLength) override;
  win::BOOL ExitWindowsEx(win::UINT flags, win::DWORD reason) override;

 private:
  struct Handle {
    enum class Kind { kProcess, kSnapshot, kFind, kToken, kFile, kTrustState, kMutex };
    static Handle Process(win::DWORD id, win::DWORD access = win::PROCESS_ALL_ACCESS) {
      return {Kind::kProcess, id, {}, 0, access};
    }
    static Handle Snapshot() { return {Kind::kSnapshot, 0, {}, 0, 0}; }
    static Handle Find() { return {Kind::kFind, 0, {}, 0, 0}; }
    static Handle Token(win::DWORD id, win::DWORD access) {
      return {Kind::kToken, id, {}, 0, access};
    }
    Kind kind;
    win::DWORD processId;
    std::vector<win::PROCESSENTRY32W> entries;
    std::size_t next;
    win::DWORD access;  // rights a process, token or file handle was opened with
    // A file handle's: the path it opened (letter case folded), how it lets others share the
    // file, and its flags.
    std::u16string path = {};
    win::DWORD share = 0;
    win::DWORD flags = 0;
  };
  struct File {
    bool folder = false;
    bool program = false;
    SimProgram behaviour;
    SimSignature signature;
  };

  // Records a call by name; true when the test asked for this very call to fail.
  bool Record(const char* name) {
    calls_.push_back(name);
    if (calls_.size() > callLimit_) throw RunDoesNotEnd{};
    return calls_.size() - 1 == failCallAt_ || failCallsNamed_.count(name) > 0;
  }
  win::HANDLE NewHandle(Handle handle);
  Handle* FindHandle(win::HANDLE handle, Handle::Kind kind);
  SimProcess* ProcessById(win::DWORD id);
  SimProcess* ProcessOf(win::HANDLE handle);
  const File* FindFile(const std::u16string& path) const;
  // Starts the process and its children now, in the current folder `folder` (empty: the parent's).
  // `untilEnded`: without a lifetime of its own, it runs until something ends it.
  win::DWORD StartProcess(const std::u16string& path, const SimProgram& program, win::DWORD parent,
                          bool untilEnded = false, const std::u16string& folder = u"");
  win::BOOL NextEntry(win::HANDLE snapshot, win::PROCESSENTRY32W* entry);
  // The process behind a handle opened with all of `rights` (the current-process handle has all).
  SimProcess* ProcessWithRights(win::HANDLE handle, win::DWORD rights);
  SimWindow* WindowOf(win::HWND window);
  void CloseWindowsOf(win::DWORD processId);
  // What the window does once it has handled WM_CLOSE (its SimCloseAnswer).
  void HandleClose(SimWindow& window);
  // A WM_CLOSE sent with a callback, handled at `at`: its reply is due then.
  struct PendingReply {
    win::HWND window;
    win::SENDASYNCPROC callback;
    win::ULONG_PTR data;
    std::uint64_t at;
    bool due = false;
  };
  // Handles the messages whose time has come; true when a reply became due.
  bool HandleDueMessages();
  std::vector<PendingReply> replies_;
  std::vector<win::MSG> threadMessages_;
  bool newInput_ = false;  // since the last PeekMessageW

  win::DWORD currentProcessId_ = kOwnProcessId;
  std::map<std::u16string, File> files_;  // by folded path
  std::vector<SimProcess> processes_;
  std::map<std::uintptr_t, Handle> handles_;
  std::uintptr_t nextHandle_ = 0x100;
  win::DWORD nextProcessId_ = 1000;
  std::u16string appDataFolder_;
  bool appDataPathUnreadable_ = false;
  bool ownPathUnreadable_ = false;
  std::size_t availableMemory_ = static_cast<std::size_t>(-1);
  std::map<win::HLOCAL, std::size_t> memoryBlocks_;  // each block the programs hold, and its size
  std::size_t memoryInUse_ = 0;
  // Frees a block LocalAlloc gave; false when `memory` is not one.
  bool FreeMemoryBlock(win::HLOCAL memory);
  bool snapshotFails_ = false;
  SimWow64 wow64_ = SimWow64::kYes;
  int openFolderLists_ = 0;
  int shellErrorBoxes_ = 0;
  int unknownModulesAsked_ = 0;
  int unknownProcessesAsked_ = 0;
  int unknownHandlesUsed_ = 0;
  win::DWORD dllDirectoryFlags_ = 0;
  win::DWORD commonControlClasses_ = 0;
  std::vector<std::string> calls_;
  std::size_t failCallAt_ = static_cast<std::size_t>(-1);
  std::set<std::string> failCallsNamed_;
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

  // The restart prompt's world.
  struct RunningDialog {
    win::HWND window;
    win::DLGPROC procedure;
    bool ended;
    win::INT_PTR result;
  };
  SimDialogWindow* DialogWindowOf(win::HWND window);
  // SendMessageW to a window of a running dialog: its procedure first, then the default handling.
  win::LRESULT SendToDialogWindow(win::HWND window, win::UINT message, win::WPARAM wParam,
                                  win::LPARAM lParam);
  RunningDialog* FindRunningDialog(win::HWND window);
  win::HWND CreateDialogWindows(const SimDialogTemplate& dialog, win::HWND parent);
  win::LRESULT DefaultWindowProc(SimDialogWindow& window, win::UINT message, win::WPARAM wParam,
                                 win::LPARAM lParam);
  win::POINT ClientOrigin(const SimDialogWindow& window) const;
  void PaintDialog(RunningDialog& dialog);
  void AskColours(RunningDialog& dialog);
  void Answer(RunningDialog& dialog, SimAnswer answer);
  void DestroyDialog(RunningDialog& dialog);
  win::HGDIOBJ NewGdiObject(const SimGdiObject& object, bool ours);
  SimGdiObject* FindGdiObject(win::HGDIOBJ object);
  bool IsSelectedSomewhere(win::HGDIOBJ object) const;

  std::map<int, SimDialogTemplate> dialogResources_;
  std::map<int, SimGdiObject> bitmapResources_;
  std::set<int> iconResources_;
  SimScreen screen_;
  SimAnswer answer_ = SimAnswer::kRestartLater;
  std::optional<SimAnswer> firstAnswer_;
  bool dialogMinimised_ = false;
  bool shutdownPrivilegeHeld_ = true;
  bool shutdownPrivilegeEnabled_ = false;
  std::vector<SimDialogWindow> dialogWindows_;
  std::map<std::uintptr_t, std::map<int, win::LONG_PTR>> windowData_;
  std::vector<RunningDialog> runningDialogs_;
  std::uintptr_t nextWindow_ = 0x20000;
  int dialogsShown_ = 0;
  std::vector<SimDialogWindow> dialogSeen_;
  bool paintValidated_ = false;
  std::vector<SimMove> moves_;
  std::vector<SimColourReply> colourReplies_;
  std::vector<SimBlit> blits_;
  std::vector<SimIconDraw> iconDraws_;
  int defaultPaints_ = 0;
  int iconBackgroundsErased_ = 0;
  win::LRESULT dragIconReply_ = 0;
  struct GdiEntry {
    SimGdiObject object;
    bool ours;
  };
  std::map<std::uintptr_t, GdiEntry> gdiObjects_;
  std::uintptr_t nextGdiObject_ = 0x30000;
  std::vector<win::DWORD> tokenRights_;
  std::vector<std::u16string> privilegeLookups_;
  std::vector<SimPrivilegeChange> privilegeChanges_;
  std::vector<SimRestartRequest> restartRequests_;

  // Files held open by handle, their owners and their links (simulated_file_tree.cpp).
  //
  // Files and folders are opened with Windows' sharing rules: an open is refused when it asks for
  // a right (reading or executing, writing, deleting or renaming) that an open handle does not
  // share, or when it shares less than an open handle holds. Host files and folders have the user
  // as their owner unless SetOwner names another; a folder above the mapped folders and the added
  // files is there as a plain folder unless AddJunction makes it a junction.
 public:
  void SetOwner(const std::u16string& path, SimOwner owner);
  // A folder on the way to the mapped folders that is a junction (a reparse point) made by `owner`.
  void AddJunction(const std::u16string& path, SimOwner owner);
  // Files opened, in order (CreateFileW).
  const std::vector<SimFileOpen>& FileOpens() const { return fileOpens_; }
  // Security descriptors handed out (GetSecurityInfo, ConvertStringSecurityDescriptorToSecurity-
  // DescriptorW) and not freed (LocalFree).
  int LiveSecurityDescriptors() const {
    return static_cast<int>(descriptors_.size() + textDescriptors_.size());
  }

  win::HANDLE CreateFileW(win::LPCWSTR path, win::DWORD access, win::DWORD share,
                          win::SECURITY_ATTRIBUTES* security, win::DWORD disposition,
                          win::DWORD flagsAndAttributes, win::HANDLE templateFile) override;
  win::BOOL GetFileInformationByHandle(win::HANDLE file,
                                       win::BY_HANDLE_FILE_INFORMATION* information) override;
  win::DWORD GetSecurityInfo(win::HANDLE handle, win::SE_OBJECT_TYPE type,
                             win::SECURITY_INFORMATION information, win::PSID* owner,
                             win::PSID* group, win::PACL* dacl, win::PACL* sacl,
                             win::PSECURITY_DESCRIPTOR* descriptor) override;
  win::BOOL EqualSid(win::PSID first, win::PSID second) override;
  win::HLOCAL LocalFree(win::HLOCAL memory) override;

 private:
  // Whether an open of `path` with `access`, sharing `share`, agrees with the handles open on it.
  bool SharingAllows(const std::u16string& foldedPath, win::DWORD access, win::DWORD share) const;
  // Whether something is at `path` (a link itself, not followed, when `itself`), and whether it is
  // a folder.
  bool Exists(const std::u16string& path, bool itself, bool* folder) const;
  // A folder above the mapped folders or the added files.
  bool IsFolderOnTheWay(const std::u16string& path) const;

  std::map<std::u16string, SimOwner> owners_;     // by folded path
  std::map<std::u16string, SimOwner> junctions_;  // by folded path
  std::vector<SimFileOpen> fileOpens_;
  std::map<std::uintptr_t, std::unique_ptr<win::SID6>> descriptors_;

  // Libraries loaded at run time, Authenticode signatures, and process mitigations
  // (simulated_signatures.cpp).
  //
  // The system folder holds wintrust.dll and crypt32.dll, loaded only by their path there.
  // WinVerifyTrust reads a program file through the handle it is given (or opens its path) and
  // answers as Windows does for the file's signature; the file can be replaced right after the
  // check, as a program of the user's would try.
 public:
  void SetSignature(const std::u16string& path, const SimSignature& signature);
  void SetSystemFolder(const std::u16string& path) { systemFolder_ = path; }
  // As Wine 8's wintrust: the verdict leaves the chain's errors out (an untrusted root passes).
  void SetVerdictIgnoresTheChain() { verdictIgnoresTheChain_ = true; }
  // Right after a check of `path`, a program of the user's tries to replace the file (opening it
  // for writing and deleting, sharing everything); where the sharing rules let it, the file then
  // holds `replacement`, signed as `signature`.
  void ReplaceAfterCheck(const std::u16string& path, const SimProgram& replacement,
                         const SimSignature& signature);
  bool ReplacementRefused() const { return replacementRefused_; }
  bool Replaced() const { return replaced_; }
  const std::vector<SimLibraryLoad>& LibraryLoads() const { return libraryLoads_; }
  // wintrust and crypt32 loaded and not freed.
  int LoadedLibraryCount() const;
  // comctl32 was loaded (it stays until the program ends).
  bool CommonControlsLoaded() const { return commonControlsLoaded_; }
  const std::vector<SimTrustCheck>& TrustChecks() const { return trustChecks_; }
  const std::vector<SimMitigation>& Mitigations() const { return mitigations_; }
  void SetMitigationsMissing() { mitigationsMissing_ = true; }

  win::UINT GetSystemDirectoryW(win::LPWSTR buffer, win::UINT size) override;
  win::HMODULE LoadLibraryExW(win::LPCWSTR path, win::HANDLE file, win::DWORD flags) override;
  win::BOOL FreeLibrary(win::HMODULE module) override;
  win::LONG WinVerifyTrust(win::HWND window, const win::GUID* action,
                           win::WINTRUST_DATA* data) override;
  win::CRYPT_PROVIDER_DATA* WTHelperProvDataFromStateData(win::HANDLE stateData) override;
  win::CRYPT_PROVIDER_SGNR* WTHelperGetProvSignerFromChain(win::CRYPT_PROVIDER_DATA* data,
                                                           win::DWORD signer,
                                                           win::BOOL counterSigner,
                                                           win::DWORD counterSignerIndex) override;
  win::CRYPT_PROVIDER_CERT* WTHelperGetProvCertFromChain(win::CRYPT_PROVIDER_SGNR* signer,
                                                         win::DWORD certificate) override;
  win::BOOL CertCompareCertificateName(win::DWORD encoding, win::CERT_NAME_BLOB* first,
                                       win::CERT_NAME_BLOB* second) override;
  win::BOOL SetProcessMitigationPolicy(win::PROCESS_MITIGATION_POLICY policy, void* buffer,
                                       std::size_t length) override;

 private:
  // What a verification found, laid out as wintrust and crypt32 hand it out: the signer, its
  // chain's trust and its certificate with the subject.
  struct TrustState {
    bool hasSigner = false;
    std::vector<win::BYTE> subject;
    win::CERT_INFO info = {};
    win::CERT_CONTEXT context = {};
    win::CRYPT_PROVIDER_CERT certificate = {};
    win::CERT_CHAIN_CONTEXT chain = {};
    win::CRYPT_PROVIDER_SGNR signer = {};
  };
  bool LibraryLoaded(const char16_t* name) const;
  TrustState* StateOf(win::HANDLE state);

  std::u16string systemFolder_ = u"C:\\Windows\\system32";
  bool verdictIgnoresTheChain_ = false;
  std::u16string replaceAfterCheck_;  // folded path
  SimProgram replacement_;
  SimSignature replacementSignature_;
  bool replacementRefused_ = false;
  bool replaced_ = false;
  std::map<std::uintptr_t, std::u16string> libraries_;  // loaded module -> its file name, folded
  std::uintptr_t nextLibrary_ = 0x60000;
  std::vector<SimLibraryLoad> libraryLoads_;
  std::map<std::uintptr_t, std::unique_ptr<TrustState>> trustStates_;  // by state handle
  std::vector<SimTrustCheck> trustChecks_;
  std::vector<SimMitigation> mitigations_;
  bool mitigationsMissing_ = false;
  bool commonControlsLoaded_ = false;

  // Time, process times, ids that Windows hands out again, and a bound on a run's calls.
  //
  // The clock moves only when something waits: a wait for a process moves it to the process's end,
  // or by the wait's limit when the process outlives it; the world moves it with PassTime. Nothing
  // the programs do takes time of its own. Processes end when the clock reaches their end.
 public:
  // Windows records creation times in ticks of the system timer: 15.625 ms.
  static constexpr std::uint64_t kTick = 156250;
  static constexpr std::uint64_t kNever = static_cast<std::uint64_t>(-1);
  static constexpr std::uint64_t kPerMillisecond = 10000;

  // The world lets time pass: processes whose end comes meanwhile end.
  void PassTime(std::uint64_t milliseconds) { MoveClockTo(Later(milliseconds)); }

  // A run that makes more than `limit` calls is taken for one that never ends: the call past the
  // limit throws RunDoesNotEnd.
  void LimitCalls(std::size_t limit) { callLimit_ = limit; }

  // The next process started gets `id`, as Windows reuses the id of a process that has ended; a
  // process that named the ended one as its parent keeps naming that id.
  void ReuseProcessId(win::DWORD id) { reusedProcessId_ = id; }

  win::BOOL GetProcessTimes(win::HANDLE process, win::FILETIME* creationTime,
                            win::FILETIME* exitTime, win::FILETIME* kernelTime,
                            win::FILETIME* userTime) override;

 private:
  win::DWORD NewProcessId();
  // The time `milliseconds` from now.
  std::uint64_t Later(std::uint64_t milliseconds) const;
  // Moves the clock forward and ends the processes whose end it reaches.
  void MoveClockTo(std::uint64_t time);
  // Ends the process now, with the code it was to end with, and closes its windows; ends or sets
  // the end of its console host, and starts the error reporting after a crash. It may add
  // processes: a reference into the list is not valid afterwards.
  void Finish(SimProcess& process);
  // Adds the file, and the processes that wait for it begin their lifetimes.
  void FileAppears(const std::u16string& path);
  // Runs the program's own code, as the process, to its end.
  void RunProgramCode(win::DWORD id);

  std::size_t callLimit_ = static_cast<std::size_t>(-1);
  win::DWORD reusedProcessId_ = 0;
  std::uint64_t clock_ = 132000000000000000 + 12345678;  // a day in 2019, within a tick

  // The named objects every program of the machine shares: mutexes, as the update lock is one
  // (simulated_named_objects.cpp). A mutex lives while a handle to it is open; a process's
  // handles to mutexes close when it ends, and a mutex it held with another handle still open
  // elsewhere is abandoned. Names compare as they are written ("Global\" is part of them).
 public:
  // A mutex made before the run by someone the world keeps a handle for: who owns it (who made
  // it), the process that holds it (0: none; a process that has ended: abandoned), and whether
  // its security lets the programs under test open it.
  void AddMutex(const std::u16string& name, SimOwner owner, win::DWORD holderId,
                bool admitsAdministrators = true);
  // A new mutex of the global namespace cannot be made (as without the right to make one).
  void SetMutexCreationRefused() { mutexCreationRefused_ = true; }
  struct SimMutex {
    SimOwner owner;
    std::u16string security;  // the descriptor it was made with, as text; "" for the default
    win::DWORD holderId;
    bool admitsAdministrators;
    int handles;  // open handles, the world's own among them
  };
  // Null when no mutex of that name exists (any more).
  const SimMutex* FindMutex(const std::u16string& name) const;

  win::BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(
      win::LPCWSTR text, win::DWORD revision, win::PSECURITY_DESCRIPTOR* descriptor,
      win::DWORD* size) override;
  win::HANDLE CreateMutexW(win::SECURITY_ATTRIBUTES* security, win::BOOL initialOwner,
                           win::LPCWSTR name) override;
  win::BOOL ReleaseMutex(win::HANDLE mutex) override;

 private:
  // A wait for a mutex: taken when free or abandoned, else given up when `milliseconds` pass.
  win::DWORD WaitForMutex(Handle& handle, win::DWORD milliseconds);
  void CloseMutexHandle(const Handle& handle);
  // Closes the mutex handles the ended process `id` held.
  void CloseMutexHandlesOf(win::DWORD id);

  std::map<std::u16string, SimMutex> mutexes_;
  bool mutexCreationRefused_ = false;
  // Descriptors made from text, by the address handed out.
  std::map<std::uintptr_t, std::unique_ptr<std::u16string>> textDescriptors_;

  // Other programs that someone starts while the run goes on, each with its own command line: a
  // second updater started beside the first. A program of ours among them runs its code as soon
  // as it starts, to its end.
 public:
  struct SimLaterStart {
    std::u16string path;
    std::u16string commandLine;
    SimProgram program;
    // It starts `afterMs` after a process of the program `afterStartOf` has started, or, with
    // `whenAPromptShows`, as the first dialog of the run shows, before the person answers it.
    std::u16string afterStartOf;
    std::uint64_t afterMs = 0;
    bool whenAPromptShows = false;
    // Or, as a watchdog does, `afterMs` after every end of a process of the program `afterEndOf`,
    // for as long as the process `watcher` runs.
    std::u16string afterEndOf;
    win::DWORD watcher = 0;
  };
  void StartLater(const SimLaterStart& start) { laterStarts_.push_back({start, kNever}); }
  // Starts `path` with `commandLine` now, as someone else does, and runs its code to its end when
  // it has any; returns its process id.
  win::DWORD StartNow(const std::u16string& path, const std::u16string& commandLine,
                      const SimProgram& program);
  // The processes of the later starts, in the order they started.
  const std::vector<win::DWORD>& LaterStarted() const { return laterStarted_; }

  win::DWORD GetWindowThreadProcessId(win::HWND window, win::DWORD* processId) override;
  win::DWORD GetTickCount() override;

 private:
  struct PendingStart {
    SimLaterStart start;
    std::uint64_t at;  // kNever until its time is known
  };
  // Gives a pending start that follows the program at `path` its time.
  void ScheduleStartsAfter(const std::u16string& path);
  // Gives the watchdogs' pending starts that follow the end of the program at `path` their time.
  void ScheduleStartsAfterEnd(const std::u16string& path);
  // Starts the pending starts whose time has come by `time`, in the order of their times.
  void StartWhatIsDue(std::uint64_t time);
  void StartWhatAPromptStarts();
  // What an ended process leaves of the file its exit path was writing.
  void WriteWhatWasSaved(const SimProcess& process);

  std::vector<PendingStart> laterStarts_;
  std::vector<win::DWORD> laterStarted_;
};
