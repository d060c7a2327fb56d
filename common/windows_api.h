// The one layer through which the programs reach Windows.
//
// Each method mirrors one Windows call: same name, same parameters, same return convention
// (FALSE, 0, NULL). The algorithms that combine the calls live in the callers, where tests can see
// them; the real implementation is one call per method, and host tests use a simulated Windows.
#pragma once

#include <cstddef>

#include "common/win_types.h"

class WindowsApi {
 public:
  virtual ~WindowsApi() = default;

  // Modules and paths. A path that does not fit the buffer is reported as failure (0), never cut.
  virtual win::DWORD GetModuleFileNameW(win::HMODULE module, win::LPWSTR buffer,
                                        win::DWORD size) = 0;
  virtual win::LPCWSTR GetCommandLineW() = 0;
  virtual win::BOOL PathRemoveFileSpecW(win::LPWSTR path) = 0;
  virtual win::LPWSTR PathAddBackslashW(win::LPWSTR path) = 0;
  virtual win::BOOL PathFileExistsW(win::LPCWSTR path) = 0;

  // Memory for buffers whose size is known only at run time (with LMEM_FIXED the block is the
  // pointer itself), freed with LocalFree (which takes null too). Null when there is no memory to
  // give.
  virtual win::HLOCAL LocalAlloc(win::UINT flags, std::size_t bytes) = 0;

  // Special folders.
  virtual win::HRESULT SHGetSpecialFolderLocation(win::HWND owner, int folder,
                                                  win::LPITEMIDLIST* list) = 0;
  virtual win::BOOL SHGetPathFromIDListW(win::LPITEMIDLIST list, win::LPWSTR path) = 0;
  virtual void ILFree(win::LPITEMIDLIST list) = 0;

  // Processes.
  virtual win::BOOL ShellExecuteExW(win::SHELLEXECUTEINFOW* info) = 0;
  virtual win::DWORD WaitForSingleObject(win::HANDLE handle, win::DWORD milliseconds) = 0;
  virtual win::BOOL GetExitCodeProcess(win::HANDLE process, win::DWORD* exitCode) = 0;
  virtual win::DWORD GetProcessId(win::HANDLE process) = 0;
  virtual win::HANDLE OpenProcess(win::DWORD access, win::BOOL inherit, win::DWORD processId) = 0;
  virtual win::BOOL CloseHandle(win::HANDLE handle) = 0;
  virtual win::HANDLE GetCurrentProcess() = 0;
  // Every process with its id, its parent's id and its executable's file name (no folder).
  virtual win::HANDLE CreateToolhelp32Snapshot(win::DWORD flags, win::DWORD processId) = 0;
  virtual win::BOOL Process32FirstW(win::HANDLE snapshot, win::PROCESSENTRY32W* entry) = 0;
  virtual win::BOOL Process32NextW(win::HANDLE snapshot, win::PROCESSENTRY32W* entry) = 0;
  [[noreturn]] virtual void ExitProcess(win::UINT exitCode) = 0;

  // Exports looked up at run time. IsWow64Process calls the export that GetProcAddress finds in
  // kernel32; callers look it up first, since old systems lack it.
  virtual win::HMODULE GetModuleHandleW(win::LPCWSTR moduleName) = 0;
  virtual win::FARPROC GetProcAddress(win::HMODULE module, const char* name) = 0;
  virtual win::BOOL IsWow64Process(win::HANDLE process, win::BOOL* wow64) = 0;
  // FALSE where the system lacks the call.
  virtual win::BOOL SetDefaultDllDirectories(win::DWORD flags) = 0;

  // Diagnostics and start-up.
  virtual void OutputDebugStringW(win::LPCWSTR text) = 0;
  virtual win::BOOL InitCommonControlsEx(const win::INITCOMMONCONTROLSEX* controls) = 0;

  // Windows of other programs and their processes: closing the product's main windows and ending
  // the processes that hold its modules.
  virtual win::HWND FindWindowW(win::LPCWSTR className, win::LPCWSTR windowName) = 0;
  virtual win::BOOL EnumWindows(win::WNDENUMPROC callback, win::LPARAM lParam) = 0;
  virtual int GetClassNameW(win::HWND window, win::LPWSTR className, int maxCount) = 0;
  virtual win::LRESULT SendMessageW(win::HWND window, win::UINT message, win::WPARAM wParam,
                                    win::LPARAM lParam) = 0;
  virtual void PathStripPathW(win::LPWSTR path) = 0;
  virtual win::BOOL EnumProcesses(win::DWORD* processIds, win::DWORD size,
                                  win::DWORD* bytesReturned) = 0;
  virtual win::BOOL EnumProcessModules(win::HANDLE process, win::HMODULE* modules, win::DWORD size,
                                       win::DWORD* bytesNeeded) = 0;
  // A path that does not fit the buffer is reported as failure (0), never cut.
  virtual win::DWORD GetModuleFileNameExW(win::HANDLE process, win::HMODULE module,
                                          win::LPWSTR fileName, win::DWORD size) = 0;
  virtual win::BOOL TerminateProcess(win::HANDLE process, win::UINT exitCode) = 0;
  // `size` holds the buffer's size in characters and receives the path's length.
  virtual win::BOOL QueryFullProcessImageNameW(win::HANDLE process, win::DWORD flags,
                                               win::LPWSTR exeName, win::DWORD* size) = 0;

  // Files and folders: the temporary folder, folder creation, attributes and listings (neither
  // follows a link at the path itself or at a listed entry), the shell's copy, and the error code
  // that tells a listing's end (ERROR_NO_MORE_FILES) from its failure.
  virtual win::DWORD GetTempPathW(win::DWORD bufferLength, win::LPWSTR buffer) = 0;
  virtual win::BOOL CreateDirectoryW(win::LPCWSTR path, win::SECURITY_ATTRIBUTES* security) = 0;
  virtual win::DWORD GetFileAttributesW(win::LPCWSTR path) = 0;
  virtual win::HANDLE FindFirstFileW(win::LPCWSTR pattern, win::WIN32_FIND_DATAW* found) = 0;
  virtual win::BOOL FindNextFileW(win::HANDLE search, win::WIN32_FIND_DATAW* found) = 0;
  virtual win::BOOL FindClose(win::HANDLE search) = 0;
  virtual win::DWORD GetLastError() = 0;
  virtual int SHFileOperationW(win::SHFILEOPSTRUCTW* operation) = 0;

  // Dialogs and windows (the restart prompt; SendMessageW is above). The framework finds its
  // dialog object through the dialog's window data (DWLP_USER).
  virtual win::INT_PTR DialogBoxParamW(win::HINSTANCE instance, win::LPCWSTR templateName,
                                       win::HWND parent, win::DLGPROC dialogProc,
                                       win::LPARAM initParam) = 0;
  virtual win::BOOL EndDialog(win::HWND dialog, win::INT_PTR result) = 0;
  virtual win::HWND GetDlgItem(win::HWND dialog, int id) = 0;
  virtual int GetDlgCtrlID(win::HWND window) = 0;
  virtual win::BOOL SetWindowTextW(win::HWND window, win::LPCWSTR text) = 0;
  virtual win::BOOL GetWindowRect(win::HWND window, win::RECT* rect) = 0;
  virtual win::BOOL GetClientRect(win::HWND window, win::RECT* rect) = 0;
  virtual win::BOOL ScreenToClient(win::HWND window, win::POINT* point) = 0;
  virtual win::BOOL MoveWindow(win::HWND window, int x, int y, int width, int height,
                               win::BOOL repaint) = 0;
  virtual win::LONG_PTR SetWindowLongPtrW(win::HWND window, int index, win::LONG_PTR value) = 0;
  virtual win::LONG_PTR GetWindowLongPtrW(win::HWND window, int index) = 0;
  virtual win::BOOL IsIconic(win::HWND window) = 0;
  virtual int GetSystemMetrics(int index) = 0;
  virtual win::BOOL SystemParametersInfoW(win::UINT action, win::UINT uiParam, void* pvParam,
                                          win::UINT winIni) = 0;
  virtual win::HICON LoadIconW(win::HINSTANCE instance, win::LPCWSTR name) = 0;
  virtual win::HBITMAP LoadBitmapW(win::HINSTANCE instance, win::LPCWSTR name) = 0;
  virtual win::BOOL DrawIcon(win::HDC dc, int x, int y, win::HICON icon) = 0;
  virtual win::HDC BeginPaint(win::HWND window, win::PAINTSTRUCT* paint) = 0;
  virtual win::BOOL EndPaint(win::HWND window, const win::PAINTSTRUCT* paint) = 0;

  // Drawing objects and device contexts. The screen's context (GetDC with no window) tells the
  // display's scaling, as dots per inch (GetDeviceCaps with LOGPIXELSY).
  virtual win::HDC GetDC(win::HWND window) = 0;
  virtual int ReleaseDC(win::HWND window, win::HDC dc) = 0;
  virtual int GetDeviceCaps(win::HDC dc, int index) = 0;
  // number * numerator / denominator, rounded; -1 on overflow or a zero denominator.
  virtual int MulDiv(int number, int numerator, int denominator) = 0;
  virtual win::HBRUSH CreateSolidBrush(win::COLORREF color) = 0;
  virtual win::HFONT CreateFontIndirectW(const win::LOGFONTW* font) = 0;
  virtual int GetObjectW(win::HGDIOBJ object, int size, void* buffer) = 0;
  virtual win::BOOL DeleteObject(win::HGDIOBJ object) = 0;
  virtual win::HDC CreateCompatibleDC(win::HDC dc) = 0;
  virtual win::BOOL DeleteDC(win::HDC dc) = 0;
  virtual win::HGDIOBJ SelectObject(win::HDC dc, win::HGDIOBJ object) = 0;
  virtual win::BOOL BitBlt(win::HDC dc, int x, int y, int width, int height, win::HDC source,
                           int sourceX, int sourceY, win::DWORD rop) = 0;
  virtual win::BOOL StretchBlt(win::HDC dc, int x, int y, int width, int height, win::HDC source,
                               int sourceX, int sourceY, int sourceWidth, int sourceHeight,
                               win::DWORD rop) = 0;
  virtual int SetStretchBltMode(win::HDC dc, int mode) = 0;
  virtual win::BOOL SetBrushOrgEx(win::HDC dc, int x, int y, win::POINT* previous) = 0;
  virtual int SetBkMode(win::HDC dc, int mode) = 0;
  virtual win::COLORREF SetBkColor(win::HDC dc, win::COLORREF color) = 0;

  // Privileges and the system restart.
  virtual win::BOOL OpenProcessToken(win::HANDLE process, win::DWORD access,
                                     win::HANDLE* token) = 0;
  virtual win::BOOL LookupPrivilegeValueW(win::LPCWSTR systemName, win::LPCWSTR name,
                                          win::LUID* luid) = 0;
  virtual win::BOOL AdjustTokenPrivileges(win::HANDLE token, win::BOOL disableAll,
                                          win::TOKEN_PRIVILEGES* newState, win::DWORD bufferLength,
                                          win::TOKEN_PRIVILEGES* previousState,
                                          win::DWORD* returnLength) = 0;
  virtual win::BOOL ExitWindowsEx(win::UINT flags, win::DWORD reason) = 0;

  // Files held open by handle: a program checked and run, a link looked at without following it.
  // INVALID_HANDLE_VALUE on failure.
  virtual win::HANDLE CreateFileW(win::LPCWSTR path, win::DWORD access, win::DWORD share,
                                  win::SECURITY_ATTRIBUTES* security, win::DWORD disposition,
                                  win::DWORD flagsAndAttributes, win::HANDLE templateFile) = 0;
  virtual win::BOOL GetFileInformationByHandle(win::HANDLE file,
                                               win::BY_HANDLE_FILE_INFORMATION* information) = 0;
  // An object's owner, read through a handle; ERROR_SUCCESS (0) or an error code. The descriptor
  // it hands back holds the owner and is freed with LocalFree.
  virtual win::DWORD GetSecurityInfo(win::HANDLE handle, win::SE_OBJECT_TYPE type,
                                     win::SECURITY_INFORMATION information, win::PSID* owner,
                                     win::PSID* group, win::PACL* dacl, win::PACL* sacl,
                                     win::PSECURITY_DESCRIPTOR* descriptor) = 0;
  virtual win::BOOL EqualSid(win::PSID first, win::PSID second) = 0;
  // NULL on success.
  virtual win::HLOCAL LocalFree(win::HLOCAL memory) = 0;

  // The machine's update lock: a security descriptor written as text (freed with LocalFree), a
  // named mutex (NULL on failure; GetLastError tells ERROR_ALREADY_EXISTS when the name was taken
  // and the existing one was opened), waited for with WaitForSingleObject and let go of.
  virtual win::BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(
      win::LPCWSTR text, win::DWORD revision, win::PSECURITY_DESCRIPTOR* descriptor,
      win::DWORD* size) = 0;
  virtual win::HANDLE CreateMutexW(win::SECURITY_ATTRIBUTES* security, win::BOOL initialOwner,
                                   win::LPCWSTR name) = 0;
  virtual win::BOOL ReleaseMutex(win::HANDLE mutex) = 0;

  // The product's own exit: the process that owns a window (0 when the window is gone), and the
  // milliseconds since Windows started, which wrap after 49.7 days.
  virtual win::DWORD GetWindowThreadProcessId(win::HWND window, win::DWORD* processId) = 0;
  virtual win::DWORD GetTickCount() = 0;

  // Asking a window of another program to close without blocking on its thread: the message is
  // sent with a callback for its reply, which comes while this thread retrieves its own messages
  // (PeekMessageW), and the callback posts a message of ours to this thread. The wait for it also
  // ends when the window's process does; IsHungAppWindow tells a thread that has not retrieved
  // its messages for Windows' hung-window time (one waiting for input, in a message loop or a
  // modal box, is not hung).
  virtual win::BOOL SendMessageCallbackW(win::HWND window, win::UINT message, win::WPARAM wParam,
                                         win::LPARAM lParam, win::SENDASYNCPROC callback,
                                         win::ULONG_PTR data) = 0;
  virtual win::DWORD MsgWaitForMultipleObjects(win::DWORD count, const win::HANDLE* handles,
                                               win::BOOL waitAll, win::DWORD milliseconds,
                                               win::DWORD wakeMask) = 0;
  virtual win::BOOL PeekMessageW(win::MSG* message, win::HWND window, win::UINT filterMin,
                                 win::UINT filterMax, win::UINT removeMessage) = 0;
  virtual win::BOOL PostThreadMessageW(win::DWORD threadId, win::UINT message, win::WPARAM wParam,
                                       win::LPARAM lParam) = 0;
  virtual win::DWORD GetCurrentThreadId() = 0;
  virtual win::BOOL IsHungAppWindow(win::HWND window) = 0;
  virtual win::BOOL IsWindow(win::HWND window) = 0;

  // Libraries loaded at run time: the system folder (0 on failure, or the size it needs when it
  // does not fit), and loading and freeing a library.
  virtual win::UINT GetSystemDirectoryW(win::LPWSTR buffer, win::UINT size) = 0;
  virtual win::HMODULE LoadLibraryExW(win::LPCWSTR path, win::HANDLE file, win::DWORD flags) = 0;
  virtual win::BOOL FreeLibrary(win::HMODULE module) = 0;

  // Authenticode signatures. Each calls the export of wintrust.dll or crypt32.dll that the caller
  // loaded first (from the system folder); where that library is not loaded they fail (a nonzero
  // LONG, NULL, FALSE).
  virtual win::LONG WinVerifyTrust(win::HWND window, const win::GUID* action,
                                   win::WINTRUST_DATA* data) = 0;
  virtual win::CRYPT_PROVIDER_DATA* WTHelperProvDataFromStateData(win::HANDLE stateData) = 0;
  virtual win::CRYPT_PROVIDER_SGNR* WTHelperGetProvSignerFromChain(
      win::CRYPT_PROVIDER_DATA* data, win::DWORD signer, win::BOOL counterSigner,
      win::DWORD counterSignerIndex) = 0;
  virtual win::CRYPT_PROVIDER_CERT* WTHelperGetProvCertFromChain(win::CRYPT_PROVIDER_SGNR* signer,
                                                                 win::DWORD certificate) = 0;
  virtual win::BOOL CertCompareCertificateName(win::DWORD encoding, win::CERT_NAME_BLOB* first,
                                               win::CERT_NAME_BLOB* second) = 0;

  // Process mitigations, looked up at run time: FALSE where the system lacks the call or the
  // policy.
  virtual win::BOOL SetProcessMitigationPolicy(win::PROCESS_MITIGATION_POLICY policy, void* buffer,
                                               std::size_t length) = 0;

  // Process times: a process's creation time tells a child from an older process that names a
  // reused id as its parent. A handle opened with PROCESS_QUERY_LIMITED_INFORMATION is enough,
  // which processes that refuse full access (the system's session processes) still grant.
  virtual win::BOOL GetProcessTimes(win::HANDLE process, win::FILETIME* creationTime,
                                    win::FILETIME* exitTime, win::FILETIME* kernelTime,
                                    win::FILETIME* userTime) = 0;
};
