// The layer on the real Windows: each method makes the one Windows call it is named after.
#pragma once

#include "common/windows_api.h"

class RealWindowsApi final : public WindowsApi {
 public:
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

  // Windows of other programs and their processes.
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

  // Files and folders.
  win::DWORD GetTempPathW(win::DWORD bufferLength, win::LPWSTR buffer) override;
  win::BOOL CreateDirectoryW(win::LPCWSTR path, win::SECURITY_ATTRIBUTES* security) override;
  win::DWORD GetFileAttributesW(win::LPCWSTR path) override;
  win::HANDLE FindFirstFileW(win::LPCWSTR pattern, win::WIN32_FIND_DATAW* found) override;
  win::BOOL FindNextFileW(win::HANDLE search, win::WIN32_FIND_DATAW* found) override;
  win::BOOL FindClose(win::HANDLE search) override;
  win::DWORD GetLastError() override;
  int SHFileOperationW(win::SHFILEOPSTRUCTW* operation) override;

  // Dialogs and windows (SendMessageW is above).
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

  // Drawing objects and device contexts.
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
  win::BOOL StretchBlt(win::HDC dc, int x, int y, int width, int height, win::HDC source,
                       int sourceX, int sourceY, int sourceWidth, int sourceHeight,
                       win::DWORD rop) override;
  int SetStretchBltMode(win::HDC dc, int mode) override;
  win::BOOL SetBrushOrgEx(win::HDC dc, int x, int y, win::POINT* previous) override;
  int SetBkMode(win::HDC dc, int mode) override;
  win::COLORREF SetBkColor(win::HDC dc, win::COLORREF color) override;

  // Privileges and the system restart.
  win::BOOL OpenProcessToken(win::HANDLE process, win::DWORD access, win::HANDLE* token) override;
  win::BOOL LookupPrivilegeValueW(win::LPCWSTR systemName, win::LPCWSTR name,
                                  win::LUID* luid) override;
  win::BOOL AdjustTokenPrivileges(win::HANDLE token, win::BOOL disableAll,
                                  win::TOKEN_PRIVILEGES* newState, win::DWORD bufferLength,
                                  win::TOKEN_PRIVILEGES* previousState,
                                  win::DWORD* returnLength) override;
  win::BOOL ExitWindowsEx(win::UINT flags, win::DWORD reason) override;

  // Process times.
  win::BOOL GetProcessTimes(win::HANDLE process, win::FILETIME* creationTime,
                            win::FILETIME* exitTime, win::FILETIME* kernelTime,
                            win::FILETIME* userTime) override;

  // Files by handle, owners, libraries loaded at run time, signatures and mitigations.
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
  win::BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(
      win::LPCWSTR text, win::DWORD revision, win::PSECURITY_DESCRIPTOR* descriptor,
      win::DWORD* size) override;
  win::HANDLE CreateMutexW(win::SECURITY_ATTRIBUTES* security, win::BOOL initialOwner,
                           win::LPCWSTR name) override;
  win::BOOL ReleaseMutex(win::HANDLE mutex) override;
  win::DWORD GetWindowThreadProcessId(win::HWND window, win::DWORD* processId) override;
  win::DWORD GetTickCount() override;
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
};
