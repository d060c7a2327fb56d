#include "common/real_windows_api.h"

namespace {
// Taken before <windows.h> makes the name a macro; checked against Windows' own value below.
constexpr int kDialogUserSlot = win::DWLP_USER;
constexpr int kKernelObject = win::SE_KERNEL_OBJECT;
constexpr unsigned long kWaitAbandoned = win::WAIT_ABANDONED;
constexpr unsigned long kAlreadyExists = win::ERROR_ALREADY_EXISTS;
constexpr unsigned long kInstallAlreadyRunning = win::ERROR_INSTALL_ALREADY_RUNNING;
constexpr unsigned long kSddlRevision = win::SDDL_REVISION_1;
constexpr unsigned kApp = win::WM_APP;
constexpr unsigned kRemove = win::PM_REMOVE;
constexpr unsigned long kAllInput = win::QS_ALLINPUT;
}  // namespace

// <windows.h> comes after our own headers: it defines many of their names as macros.
#include <windows.h>

#include <commctrl.h>
// The process status calls come from kernel32 under their K32 names (Windows 7 and later), so
// no further DLL is loaded. The header's macros of the plain names would rename our methods.
#define PSAPI_VERSION 2
#include <psapi.h>
#undef EnumProcesses
#undef EnumProcessModules
#undef GetModuleFileNameExW
#include <aclapi.h>
#include <sddl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <tlhelp32.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <cstddef>
#include <cstring>

namespace {

static_assert(sizeof(wchar_t) == sizeof(win::WCHAR), "Windows characters are UTF-16 units");

wchar_t* Wide(win::LPWSTR text) { return reinterpret_cast<wchar_t*>(text); }
const wchar_t* Wide(win::LPCWSTR text) { return reinterpret_cast<const wchar_t*>(text); }

// Copies a snapshot entry into the layer's shorter form.
void CopyEntry(const PROCESSENTRY32W& from, win::PROCESSENTRY32W* to) {
  to->th32ProcessID = from.th32ProcessID;
  to->th32ParentProcessID = from.th32ParentProcessID;
  std::memcpy(to->szExeFile, from.szExeFile, sizeof(to->szExeFile));
}

// An export of a module that is already loaded; NULL when the module or the export is missing.
template <typename Function>
Function FindExport(const wchar_t* module, const char* name) {
  HMODULE loaded = ::GetModuleHandleW(module);
  if (loaded == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(loaded, name)));
}

template <typename Function>
Function FindKernel32Export(const char* name) {
  return FindExport<Function>(L"kernel32", name);
}

}  // namespace

win::DWORD RealWindowsApi::GetModuleFileNameW(win::HMODULE module, win::LPWSTR buffer,
                                              win::DWORD size) {
  const DWORD length = ::GetModuleFileNameW(module, Wide(buffer), size);
  // Windows fills the whole buffer with a cut path when the path does not fit: report failure.
  if (length >= size) {
    if (size > 0) buffer[0] = u'\0';
    ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  return length;
}

win::LPCWSTR RealWindowsApi::GetCommandLineW() {
  return reinterpret_cast<win::LPCWSTR>(::GetCommandLineW());
}

win::BOOL RealWindowsApi::PathRemoveFileSpecW(win::LPWSTR path) {
  return ::PathRemoveFileSpecW(Wide(path));
}

win::LPWSTR RealWindowsApi::PathAddBackslashW(win::LPWSTR path) {
  return reinterpret_cast<win::LPWSTR>(::PathAddBackslashW(Wide(path)));
}

win::BOOL RealWindowsApi::PathFileExistsW(win::LPCWSTR path) {
  return ::PathFileExistsW(Wide(path));
}

win::HLOCAL RealWindowsApi::LocalAlloc(win::UINT flags, std::size_t bytes) {
  return ::LocalAlloc(flags, bytes);
}

win::HRESULT RealWindowsApi::SHGetSpecialFolderLocation(win::HWND owner, int folder,
                                                        win::LPITEMIDLIST* list) {
  LPITEMIDLIST found = nullptr;
  const HRESULT result = ::SHGetSpecialFolderLocation(owner, folder, &found);
  *list = reinterpret_cast<win::LPITEMIDLIST>(found);
  return result;
}

win::BOOL RealWindowsApi::SHGetPathFromIDListW(win::LPITEMIDLIST list, win::LPWSTR path) {
  return ::SHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(list), Wide(path));
}

void RealWindowsApi::ILFree(win::LPITEMIDLIST list) {
  ::ILFree(reinterpret_cast<PIDLIST_RELATIVE>(list));
}

win::BOOL RealWindowsApi::ShellExecuteExW(win::SHELLEXECUTEINFOW* info) {
  SHELLEXECUTEINFOW real = {};
  real.cbSize = sizeof(real);
  real.fMask = info->fMask;
  real.hwnd = info->hwnd;
  real.lpVerb = Wide(info->lpVerb);
  real.lpFile = Wide(info->lpFile);
  real.lpParameters = Wide(info->lpParameters);
  real.lpDirectory = Wide(info->lpDirectory);
  real.nShow = info->nShow;
  const BOOL started = ::ShellExecuteExW(&real);
  info->hInstApp = real.hInstApp;
  info->hProcess = real.hProcess;
  return started;
}

win::DWORD RealWindowsApi::WaitForSingleObject(win::HANDLE handle, win::DWORD milliseconds) {
  return ::WaitForSingleObject(handle, milliseconds);
}

win::BOOL RealWindowsApi::GetExitCodeProcess(win::HANDLE process, win::DWORD* exitCode) {
  return ::GetExitCodeProcess(process, exitCode);
}

win::DWORD RealWindowsApi::GetProcessId(win::HANDLE process) { return ::GetProcessId(process); }

win::HANDLE RealWindowsApi::OpenProcess(win::DWORD access, win::BOOL inherit,
                                        win::DWORD processId) {
  return ::OpenProcess(access, inherit, processId);
}

win::BOOL RealWindowsApi::CloseHandle(win::HANDLE handle) { return ::CloseHandle(handle); }

win::HANDLE RealWindowsApi::GetCurrentProcess() { return ::GetCurrentProcess(); }

win::HANDLE RealWindowsApi::CreateToolhelp32Snapshot(win::DWORD flags, win::DWORD processId) {
  return ::CreateToolhelp32Snapshot(flags, processId);
}

win::BOOL RealWindowsApi::Process32FirstW(win::HANDLE snapshot, win::PROCESSENTRY32W* entry) {
  PROCESSENTRY32W real = {};
  real.dwSize = sizeof(real);
  const BOOL found = ::Process32FirstW(snapshot, &real);
  if (found) CopyEntry(real, entry);
  return found;
}

win::BOOL RealWindowsApi::Process32NextW(win::HANDLE snapshot, win::PROCESSENTRY32W* entry) {
  PROCESSENTRY32W real = {};
  real.dwSize = sizeof(real);
  const BOOL found = ::Process32NextW(snapshot, &real);
  if (found) CopyEntry(real, entry);
  return found;
}

void RealWindowsApi::ExitProcess(win::UINT exitCode) { ::ExitProcess(exitCode); }

win::HMODULE RealWindowsApi::GetModuleHandleW(win::LPCWSTR moduleName) {
  return ::GetModuleHandleW(Wide(moduleName));
}

win::FARPROC RealWindowsApi::GetProcAddress(win::HMODULE module, const char* name) {
  return reinterpret_cast<win::FARPROC>(::GetProcAddress(module, name));
}

win::BOOL RealWindowsApi::IsWow64Process(win::HANDLE process, win::BOOL* wow64) {
  using IsWow64ProcessFunction = BOOL(WINAPI*)(HANDLE, PBOOL);
  const auto isWow64Process = FindKernel32Export<IsWow64ProcessFunction>("IsWow64Process");
  if (isWow64Process == nullptr) return FALSE;
  return isWow64Process(process, wow64);
}

win::BOOL RealWindowsApi::SetDefaultDllDirectories(win::DWORD flags) {
  // Looked up: systems without the security update that brought it still run the programs.
  using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
  const auto setDefaultDllDirectories =
      FindKernel32Export<SetDefaultDllDirectoriesFunction>("SetDefaultDllDirectories");
  if (setDefaultDllDirectories == nullptr) return FALSE;
  return setDefaultDllDirectories(flags);
}

void RealWindowsApi::OutputDebugStringW(win::LPCWSTR text) { ::OutputDebugStringW(Wide(text)); }

win::BOOL RealWindowsApi::InitCommonControlsEx(const win::INITCOMMONCONTROLSEX* controls) {
  // comctl32 is not imported (see common/common_controls.h): its export is found in the library
  // the caller loaded.
  using Function = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  const auto initCommonControlsEx = FindExport<Function>(L"comctl32.dll", "InitCommonControlsEx");
  if (initCommonControlsEx == nullptr) return FALSE;
  INITCOMMONCONTROLSEX real = {sizeof(real), controls->dwICC};
  return initCommonControlsEx(&real);
}

// Windows of other programs and their processes.

win::HWND RealWindowsApi::FindWindowW(win::LPCWSTR className, win::LPCWSTR windowName) {
  return ::FindWindowW(Wide(className), Wide(windowName));
}

win::BOOL RealWindowsApi::EnumWindows(win::WNDENUMPROC callback, win::LPARAM lParam) {
  // The callback has Windows' signature; only the integer type that spells LPARAM differs (int
  // or long on 32-bit x86, both 32 bits), so the pointer passes through a neutral function type.
  static_assert(sizeof(win::LPARAM) == sizeof(LPARAM), "LPARAM has Windows' size");
  return ::EnumWindows(reinterpret_cast<WNDENUMPROC>(reinterpret_cast<void (*)()>(callback)),
                       lParam);
}

int RealWindowsApi::GetClassNameW(win::HWND window, win::LPWSTR className, int maxCount) {
  return ::GetClassNameW(window, Wide(className), maxCount);
}

win::LRESULT RealWindowsApi::SendMessageW(win::HWND window, win::UINT message, win::WPARAM wParam,
                                          win::LPARAM lParam) {
  return ::SendMessageW(window, message, wParam, lParam);
}

void RealWindowsApi::PathStripPathW(win::LPWSTR path) { ::PathStripPathW(Wide(path)); }

win::BOOL RealWindowsApi::EnumProcesses(win::DWORD* processIds, win::DWORD size,
                                        win::DWORD* bytesReturned) {
  return ::K32EnumProcesses(processIds, size, bytesReturned);
}

win::BOOL RealWindowsApi::EnumProcessModules(win::HANDLE process, win::HMODULE* modules,
                                             win::DWORD size, win::DWORD* bytesNeeded) {
  return ::K32EnumProcessModules(process, modules, size, bytesNeeded);
}

win::DWORD RealWindowsApi::GetModuleFileNameExW(win::HANDLE process, win::HMODULE module,
                                                win::LPWSTR fileName, win::DWORD size) {
  const DWORD length = ::K32GetModuleFileNameExW(process, module, Wide(fileName), size);
  // Windows returns the buffer's size and a cut path when the path does not fit: report failure.
  if (length >= size) {
    if (size > 0) fileName[0] = u'\0';
    ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  return length;
}

win::BOOL RealWindowsApi::TerminateProcess(win::HANDLE process, win::UINT exitCode) {
  return ::TerminateProcess(process, exitCode);
}

win::BOOL RealWindowsApi::QueryFullProcessImageNameW(win::HANDLE process, win::DWORD flags,
                                                     win::LPWSTR exeName, win::DWORD* size) {
  return ::QueryFullProcessImageNameW(process, flags, Wide(exeName), size);
}

// Files and folders.

namespace {

// Windows packs the shell's operation structure to one byte on 32-bit x86; the layer's structure is
// copied field by field, so only Windows' own declaration needs that layout.
#if defined(__i386__)
static_assert(sizeof(SHFILEOPSTRUCTW) == 30 &&
                  offsetof(SHFILEOPSTRUCTW, fAnyOperationsAborted) == 18,
              "the 32-bit shell structure is packed to one byte");
#endif

void CopyFindData(const WIN32_FIND_DATAW& from, win::WIN32_FIND_DATAW* to) {
  static_assert(sizeof(from.cFileName) == sizeof(to->cFileName), "file names of MAX_PATH");
  static_assert(sizeof(from.cAlternateFileName) == sizeof(to->cAlternateFileName), "short names");
  to->dwFileAttributes = from.dwFileAttributes;
  to->ftCreationTime = {from.ftCreationTime.dwLowDateTime, from.ftCreationTime.dwHighDateTime};
  to->ftLastAccessTime = {from.ftLastAccessTime.dwLowDateTime,
                          from.ftLastAccessTime.dwHighDateTime};
  to->ftLastWriteTime = {from.ftLastWriteTime.dwLowDateTime, from.ftLastWriteTime.dwHighDateTime};
  to->nFileSizeHigh = from.nFileSizeHigh;
  to->nFileSizeLow = from.nFileSizeLow;
  to->dwReserved0 = from.dwReserved0;
  to->dwReserved1 = from.dwReserved1;
  std::memcpy(to->cFileName, from.cFileName, sizeof(to->cFileName));
  std::memcpy(to->cAlternateFileName, from.cAlternateFileName, sizeof(to->cAlternateFileName));
}

}  // namespace

win::DWORD RealWindowsApi::GetTempPathW(win::DWORD bufferLength, win::LPWSTR buffer) {
  return ::GetTempPathW(bufferLength, Wide(buffer));
}

win::BOOL RealWindowsApi::CreateDirectoryW(win::LPCWSTR path, win::SECURITY_ATTRIBUTES* security) {
  SECURITY_ATTRIBUTES real = {};
  if (security != nullptr) {
    real.nLength = sizeof(real);
    real.lpSecurityDescriptor = security->lpSecurityDescriptor;
    real.bInheritHandle = security->bInheritHandle;
  }
  return ::CreateDirectoryW(Wide(path), security != nullptr ? &real : nullptr);
}

win::DWORD RealWindowsApi::GetFileAttributesW(win::LPCWSTR path) {
  return ::GetFileAttributesW(Wide(path));
}

win::HANDLE RealWindowsApi::FindFirstFileW(win::LPCWSTR pattern, win::WIN32_FIND_DATAW* found) {
  WIN32_FIND_DATAW real = {};
  const HANDLE search = ::FindFirstFileW(Wide(pattern), &real);
  if (search != INVALID_HANDLE_VALUE) CopyFindData(real, found);
  return search;
}

win::BOOL RealWindowsApi::FindNextFileW(win::HANDLE search, win::WIN32_FIND_DATAW* found) {
  WIN32_FIND_DATAW real = {};
  const BOOL next = ::FindNextFileW(search, &real);
  if (next) CopyFindData(real, found);
  return next;
}

win::BOOL RealWindowsApi::FindClose(win::HANDLE search) { return ::FindClose(search); }

win::DWORD RealWindowsApi::GetLastError() { return ::GetLastError(); }

int RealWindowsApi::SHFileOperationW(win::SHFILEOPSTRUCTW* operation) {
  SHFILEOPSTRUCTW real = {};
  real.hwnd = operation->hwnd;
  real.wFunc = operation->wFunc;
  real.pFrom = Wide(operation->pFrom);
  real.pTo = Wide(operation->pTo);
  real.fFlags = operation->fFlags;
  real.fAnyOperationsAborted = operation->fAnyOperationsAborted;
  real.hNameMappings = operation->hNameMappings;
  real.lpszProgressTitle = Wide(operation->lpszProgressTitle);
  const int result = ::SHFileOperationW(&real);
  operation->fAnyOperationsAborted = real.fAnyOperationsAborted;
  operation->hNameMappings = real.hNameMappings;
  return result;
}

// Dialogs and windows. Our structures have the layout of Windows' own, so pointers to them are
// passed straight on.
static_assert(sizeof(win::RECT) == sizeof(RECT) && sizeof(win::POINT) == sizeof(POINT),
              "rectangles and points as Windows lays them out");
static_assert(sizeof(win::PAINTSTRUCT) == sizeof(PAINTSTRUCT) &&
                  offsetof(win::PAINTSTRUCT, rcPaint) == offsetof(PAINTSTRUCT, rcPaint),
              "paint information as Windows lays it out");
static_assert(sizeof(win::LOGFONTW) == sizeof(LOGFONTW) &&
                  offsetof(win::LOGFONTW, lfFaceName) == offsetof(LOGFONTW, lfFaceName),
              "font descriptions as Windows lays them out");
static_assert(sizeof(win::BITMAP) == sizeof(BITMAP),
              "bitmap descriptions as Windows lays them out");
static_assert(sizeof(win::TOKEN_PRIVILEGES) == sizeof(TOKEN_PRIVILEGES) &&
                  sizeof(win::LUID) == sizeof(LUID),
              "privilege lists as Windows lays them out");
static_assert(kDialogUserSlot == DWLP_USER, "the dialog's window data slot for the program");

win::INT_PTR RealWindowsApi::DialogBoxParamW(win::HINSTANCE instance, win::LPCWSTR templateName,
                                             win::HWND parent, win::DLGPROC dialogProc,
                                             win::LPARAM initParam) {
  // The procedure's parameter types are Windows' own under other names (int and long are both 32
  // bits on 32-bit Windows), with the same calling convention.
  return ::DialogBoxParamW(instance, Wide(templateName), parent,
                           reinterpret_cast<DLGPROC>(dialogProc), initParam);
}

win::BOOL RealWindowsApi::EndDialog(win::HWND dialog, win::INT_PTR result) {
  return ::EndDialog(dialog, result);
}

win::HWND RealWindowsApi::GetDlgItem(win::HWND dialog, int id) { return ::GetDlgItem(dialog, id); }

int RealWindowsApi::GetDlgCtrlID(win::HWND window) { return ::GetDlgCtrlID(window); }

win::BOOL RealWindowsApi::SetWindowTextW(win::HWND window, win::LPCWSTR text) {
  return ::SetWindowTextW(window, Wide(text));
}

win::BOOL RealWindowsApi::GetWindowRect(win::HWND window, win::RECT* rect) {
  return ::GetWindowRect(window, reinterpret_cast<RECT*>(rect));
}

win::BOOL RealWindowsApi::GetClientRect(win::HWND window, win::RECT* rect) {
  return ::GetClientRect(window, reinterpret_cast<RECT*>(rect));
}

win::BOOL RealWindowsApi::ScreenToClient(win::HWND window, win::POINT* point) {
  return ::ScreenToClient(window, reinterpret_cast<POINT*>(point));
}

win::BOOL RealWindowsApi::MoveWindow(win::HWND window, int x, int y, int width, int height,
                                     win::BOOL repaint) {
  return ::MoveWindow(window, x, y, width, height, repaint);
}

// 32-bit headers make these two macros for SetWindowLongW and GetWindowLongW; the layer keeps the
// pointer-sized names on both.
#undef SetWindowLongPtrW
#undef GetWindowLongPtrW

win::LONG_PTR RealWindowsApi::SetWindowLongPtrW(win::HWND window, int index, win::LONG_PTR value) {
#ifdef _WIN64
  return ::SetWindowLongPtrW(window, index, value);
#else
  return ::SetWindowLongW(window, index, value);
#endif
}

win::LONG_PTR RealWindowsApi::GetWindowLongPtrW(win::HWND window, int index) {
#ifdef _WIN64
  return ::GetWindowLongPtrW(window, index);
#else
  return ::GetWindowLongW(window, index);
#endif
}

win::BOOL RealWindowsApi::IsIconic(win::HWND window) { return ::IsIconic(window); }

int RealWindowsApi::GetSystemMetrics(int index) { return ::GetSystemMetrics(index); }

win::BOOL RealWindowsApi::SystemParametersInfoW(win::UINT action, win::UINT uiParam, void* pvParam,
                                                win::UINT winIni) {
  return ::SystemParametersInfoW(action, uiParam, pvParam, winIni);
}

win::HICON RealWindowsApi::LoadIconW(win::HINSTANCE instance, win::LPCWSTR name) {
  return ::LoadIconW(instance, Wide(name));
}

win::HBITMAP RealWindowsApi::LoadBitmapW(win::HINSTANCE instance, win::LPCWSTR name) {
  return ::LoadBitmapW(instance, Wide(name));
}

win::BOOL RealWindowsApi::DrawIcon(win::HDC dc, int x, int y, win::HICON icon) {
  return ::DrawIcon(dc, x, y, icon);
}

win::HDC RealWindowsApi::BeginPaint(win::HWND window, win::PAINTSTRUCT* paint) {
  return ::BeginPaint(window, reinterpret_cast<PAINTSTRUCT*>(paint));
}

win::BOOL RealWindowsApi::EndPaint(win::HWND window, const win::PAINTSTRUCT* paint) {
  return ::EndPaint(window, reinterpret_cast<const PAINTSTRUCT*>(paint));
}

// Drawing objects and device contexts.
win::HDC RealWindowsApi::GetDC(win::HWND window) { return ::GetDC(window); }

int RealWindowsApi::ReleaseDC(win::HWND window, win::HDC dc) { return ::ReleaseDC(window, dc); }

int RealWindowsApi::GetDeviceCaps(win::HDC dc, int index) { return ::GetDeviceCaps(dc, index); }

int RealWindowsApi::MulDiv(int number, int numerator, int denominator) {
  return ::MulDiv(number, numerator, denominator);
}

win::HBRUSH RealWindowsApi::CreateSolidBrush(win::COLORREF color) {
  return ::CreateSolidBrush(color);
}

win::HFONT RealWindowsApi::CreateFontIndirectW(const win::LOGFONTW* font) {
  return ::CreateFontIndirectW(reinterpret_cast<const LOGFONTW*>(font));
}

int RealWindowsApi::GetObjectW(win::HGDIOBJ object, int size, void* buffer) {
  return ::GetObjectW(object, size, buffer);
}

win::BOOL RealWindowsApi::DeleteObject(win::HGDIOBJ object) { return ::DeleteObject(object); }

win::HDC RealWindowsApi::CreateCompatibleDC(win::HDC dc) { return ::CreateCompatibleDC(dc); }

win::BOOL RealWindowsApi::DeleteDC(win::HDC dc) { return ::DeleteDC(dc); }

win::HGDIOBJ RealWindowsApi::SelectObject(win::HDC dc, win::HGDIOBJ object) {
  return ::SelectObject(dc, object);
}

win::BOOL RealWindowsApi::BitBlt(win::HDC dc, int x, int y, int width, int height, win::HDC source,
                                 int sourceX, int sourceY, win::DWORD rop) {
  return ::BitBlt(dc, x, y, width, height, source, sourceX, sourceY, rop);
}

win::BOOL RealWindowsApi::StretchBlt(win::HDC dc, int x, int y, int width, int height,
                                     win::HDC source, int sourceX, int sourceY, int sourceWidth,
                                     int sourceHeight, win::DWORD rop) {
  return ::StretchBlt(dc, x, y, width, height, source, sourceX, sourceY, sourceWidth, sourceHeight,
                      rop);
}

int RealWindowsApi::SetStretchBltMode(win::HDC dc, int mode) {
  return ::SetStretchBltMode(dc, mode);
}

win::BOOL RealWindowsApi::SetBrushOrgEx(win::HDC dc, int x, int y, win::POINT* previous) {
  return ::SetBrushOrgEx(dc, x, y, reinterpret_cast<POINT*>(previous));
}

int RealWindowsApi::SetBkMode(win::HDC dc, int mode) { return ::SetBkMode(dc, mode); }

win::COLORREF RealWindowsApi::SetBkColor(win::HDC dc, win::COLORREF color) {
  return ::SetBkColor(dc, color);
}

// Privileges and the system restart.
win::BOOL RealWindowsApi::OpenProcessToken(win::HANDLE process, win::DWORD access,
                                           win::HANDLE* token) {
  return ::OpenProcessToken(process, access, token);
}

win::BOOL RealWindowsApi::LookupPrivilegeValueW(win::LPCWSTR systemName, win::LPCWSTR name,
                                                win::LUID* luid) {
  return ::LookupPrivilegeValueW(Wide(systemName), Wide(name), reinterpret_cast<LUID*>(luid));
}

win::BOOL RealWindowsApi::AdjustTokenPrivileges(win::HANDLE token, win::BOOL disableAll,
                                                win::TOKEN_PRIVILEGES* newState,
                                                win::DWORD bufferLength,
                                                win::TOKEN_PRIVILEGES* previousState,
                                                win::DWORD* returnLength) {
  return ::AdjustTokenPrivileges(token, disableAll, reinterpret_cast<TOKEN_PRIVILEGES*>(newState),
                                 bufferLength, reinterpret_cast<TOKEN_PRIVILEGES*>(previousState),
                                 returnLength);
}

win::BOOL RealWindowsApi::ExitWindowsEx(win::UINT flags, win::DWORD reason) {
  return ::ExitWindowsEx(flags, reason);
}

// Process times.

win::BOOL RealWindowsApi::GetProcessTimes(win::HANDLE process, win::FILETIME* creationTime,
                                          win::FILETIME* exitTime, win::FILETIME* kernelTime,
                                          win::FILETIME* userTime) {
  static_assert(sizeof(win::FILETIME) == sizeof(FILETIME), "the same two halves");
  return ::GetProcessTimes(
      process, reinterpret_cast<FILETIME*>(creationTime), reinterpret_cast<FILETIME*>(exitTime),
      reinterpret_cast<FILETIME*>(kernelTime), reinterpret_cast<FILETIME*>(userTime));
}

// Files by handle, owners, libraries loaded at run time, signatures and mitigations.

win::HANDLE RealWindowsApi::CreateFileW(win::LPCWSTR path, win::DWORD access, win::DWORD share,
                                        win::SECURITY_ATTRIBUTES* security, win::DWORD disposition,
                                        win::DWORD flagsAndAttributes, win::HANDLE templateFile) {
  SECURITY_ATTRIBUTES real = {};
  if (security != nullptr) {
    real.nLength = sizeof(real);
    real.lpSecurityDescriptor = security->lpSecurityDescriptor;
    real.bInheritHandle = security->bInheritHandle;
  }
  return ::CreateFileW(Wide(path), access, share, security != nullptr ? &real : nullptr,
                       disposition, flagsAndAttributes, templateFile);
}

static_assert(sizeof(win::BY_HANDLE_FILE_INFORMATION) == sizeof(BY_HANDLE_FILE_INFORMATION) &&
                  offsetof(win::BY_HANDLE_FILE_INFORMATION, nNumberOfLinks) ==
                      offsetof(BY_HANDLE_FILE_INFORMATION, nNumberOfLinks),
              "file information as Windows lays it out");

win::BOOL RealWindowsApi::GetFileInformationByHandle(win::HANDLE file,
                                                     win::BY_HANDLE_FILE_INFORMATION* information) {
  return ::GetFileInformationByHandle(file,
                                      reinterpret_cast<BY_HANDLE_FILE_INFORMATION*>(information));
}

win::DWORD RealWindowsApi::GetSecurityInfo(win::HANDLE handle, win::SE_OBJECT_TYPE type,
                                           win::SECURITY_INFORMATION information, win::PSID* owner,
                                           win::PSID* group, win::PACL* dacl, win::PACL* sacl,
                                           win::PSECURITY_DESCRIPTOR* descriptor) {
  return ::GetSecurityInfo(handle, static_cast<SE_OBJECT_TYPE>(type), information, owner, group,
                           reinterpret_cast<PACL*>(dacl), reinterpret_cast<PACL*>(sacl),
                           descriptor);
}

static_assert(sizeof(win::SID6) == sizeof(SID) + 5 * sizeof(DWORD) &&
                  offsetof(win::SID6, SubAuthority) == offsetof(SID, SubAuthority),
              "security identifiers as Windows lays them out");

win::BOOL RealWindowsApi::EqualSid(win::PSID first, win::PSID second) {
  return ::EqualSid(first, second);
}

win::HLOCAL RealWindowsApi::LocalFree(win::HLOCAL memory) { return ::LocalFree(memory); }

static_assert(kKernelObject == SE_KERNEL_OBJECT && kWaitAbandoned == WAIT_ABANDONED &&
                  kAlreadyExists == ERROR_ALREADY_EXISTS &&
                  kInstallAlreadyRunning == ERROR_INSTALL_ALREADY_RUNNING &&
                  kSddlRevision == SDDL_REVISION_1,
              "the update lock's values as Windows has them");

win::BOOL RealWindowsApi::ConvertStringSecurityDescriptorToSecurityDescriptorW(
    win::LPCWSTR text, win::DWORD revision, win::PSECURITY_DESCRIPTOR* descriptor,
    win::DWORD* size) {
  static_assert(sizeof(win::DWORD) == sizeof(ULONG), "a descriptor's size");
  return ::ConvertStringSecurityDescriptorToSecurityDescriptorW(Wide(text), revision, descriptor,
                                                                reinterpret_cast<PULONG>(size));
}

win::HANDLE RealWindowsApi::CreateMutexW(win::SECURITY_ATTRIBUTES* security, win::BOOL initialOwner,
                                         win::LPCWSTR name) {
  static_assert(sizeof(win::SECURITY_ATTRIBUTES) == sizeof(SECURITY_ATTRIBUTES),
                "attributes as Windows lays them out");
  return ::CreateMutexW(reinterpret_cast<SECURITY_ATTRIBUTES*>(security), initialOwner, Wide(name));
}

win::BOOL RealWindowsApi::ReleaseMutex(win::HANDLE mutex) { return ::ReleaseMutex(mutex); }

win::DWORD RealWindowsApi::GetWindowThreadProcessId(win::HWND window, win::DWORD* processId) {
  static_assert(sizeof(win::DWORD) == sizeof(DWORD), "a process id");
  return ::GetWindowThreadProcessId(window, reinterpret_cast<DWORD*>(processId));
}

win::DWORD RealWindowsApi::GetTickCount() { return ::GetTickCount(); }

static_assert(sizeof(win::MSG) == sizeof(MSG) && sizeof(win::ULONG_PTR) == sizeof(ULONG_PTR),
              "a message as Windows lays it out");
static_assert(kApp == WM_APP && kRemove == PM_REMOVE && kAllInput == QS_ALLINPUT,
              "the message constants are Windows' own");

win::BOOL RealWindowsApi::SendMessageCallbackW(win::HWND window, win::UINT message,
                                               win::WPARAM wParam, win::LPARAM lParam,
                                               win::SENDASYNCPROC callback, win::ULONG_PTR data) {
  return ::SendMessageCallbackW(window, message, wParam, lParam,
                                reinterpret_cast<SENDASYNCPROC>(callback), data);
}

win::DWORD RealWindowsApi::MsgWaitForMultipleObjects(win::DWORD count, const win::HANDLE* handles,
                                                     win::BOOL waitAll, win::DWORD milliseconds,
                                                     win::DWORD wakeMask) {
  return ::MsgWaitForMultipleObjects(count, handles, waitAll, milliseconds, wakeMask);
}

win::BOOL RealWindowsApi::PeekMessageW(win::MSG* message, win::HWND window, win::UINT filterMin,
                                       win::UINT filterMax, win::UINT removeMessage) {
  return ::PeekMessageW(reinterpret_cast<MSG*>(message), window, filterMin, filterMax,
                        removeMessage);
}

win::BOOL RealWindowsApi::PostThreadMessageW(win::DWORD threadId, win::UINT message,
                                             win::WPARAM wParam, win::LPARAM lParam) {
  return ::PostThreadMessageW(threadId, message, wParam, lParam);
}

win::DWORD RealWindowsApi::GetCurrentThreadId() { return ::GetCurrentThreadId(); }

win::BOOL RealWindowsApi::IsHungAppWindow(win::HWND window) { return ::IsHungAppWindow(window); }

win::BOOL RealWindowsApi::IsWindow(win::HWND window) { return ::IsWindow(window); }

win::UINT RealWindowsApi::GetSystemDirectoryW(win::LPWSTR buffer, win::UINT size) {
  return ::GetSystemDirectoryW(Wide(buffer), size);
}

win::HMODULE RealWindowsApi::LoadLibraryExW(win::LPCWSTR path, win::HANDLE file, win::DWORD flags) {
  return ::LoadLibraryExW(Wide(path), file, flags);
}

win::BOOL RealWindowsApi::FreeLibrary(win::HMODULE module) { return ::FreeLibrary(module); }

// Wintrust's and crypt32's structures, as the layer declares the parts the programs read.
static_assert(sizeof(win::GUID) == sizeof(GUID), "identifiers as Windows lays them out");
static_assert(sizeof(win::WINTRUST_FILE_INFO) == sizeof(WINTRUST_FILE_INFO) &&
                  offsetof(win::WINTRUST_FILE_INFO, hFile) == offsetof(WINTRUST_FILE_INFO, hFile),
              "the file to check as Windows lays it out");
static_assert(offsetof(win::CRYPT_PROVIDER_SGNR, pChainContext) ==
                      offsetof(CRYPT_PROVIDER_SGNR, pChainContext) &&
                  offsetof(win::CRYPT_PROVIDER_SGNR, csCertChain) ==
                      offsetof(CRYPT_PROVIDER_SGNR, csCertChain),
              "the signer as wintrust lays it out");
static_assert(offsetof(win::CRYPT_PROVIDER_CERT, pCert) == offsetof(CRYPT_PROVIDER_CERT, pCert),
              "the signer's certificate as wintrust lays it out");
static_assert(offsetof(win::CERT_CONTEXT, pCertInfo) == offsetof(CERT_CONTEXT, pCertInfo),
              "a certificate as crypt32 lays it out");
static_assert(offsetof(win::CERT_INFO, Subject) == offsetof(CERT_INFO, Subject) &&
                  sizeof(win::CERT_NAME_BLOB) == sizeof(CERT_NAME_BLOB) &&
                  offsetof(win::CERT_NAME_BLOB, pbData) == offsetof(CERT_NAME_BLOB, pbData),
              "a certificate's subject as crypt32 lays it out");
static_assert(offsetof(win::CERT_CHAIN_CONTEXT, TrustStatus) ==
                      offsetof(CERT_CHAIN_CONTEXT, TrustStatus) &&
                  offsetof(win::CERT_TRUST_STATUS, dwErrorStatus) ==
                      offsetof(CERT_TRUST_STATUS, dwErrorStatus),
              "a chain's trust as crypt32 lays it out");

win::LONG RealWindowsApi::WinVerifyTrust(win::HWND window, const win::GUID* action,
                                         win::WINTRUST_DATA* data) {
  using WinVerifyTrustFunction = LONG(WINAPI*)(HWND, GUID*, LPVOID);
  const auto winVerifyTrust = FindExport<WinVerifyTrustFunction>(L"wintrust.dll", "WinVerifyTrust");
  if (winVerifyTrust == nullptr) return TRUST_E_PROVIDER_UNKNOWN;
  WINTRUST_FILE_INFO file = {};
  if (data->pFile != nullptr) {
    file.cbStruct = sizeof(file);
    file.pcwszFilePath = Wide(data->pFile->pcwszFilePath);
    file.hFile = data->pFile->hFile;
    file.pgKnownSubject = nullptr;
  }
  WINTRUST_DATA real = {};
  real.cbStruct = sizeof(real);
  real.dwUIChoice = data->dwUIChoice;
  real.fdwRevocationChecks = data->fdwRevocationChecks;
  real.dwUnionChoice = data->dwUnionChoice;
  real.pFile = data->pFile != nullptr ? &file : nullptr;
  real.dwStateAction = data->dwStateAction;
  real.hWVTStateData = data->hWVTStateData;
  real.dwProvFlags = data->dwProvFlags;
  real.dwUIContext = data->dwUIContext;
  GUID actionId = {};
  std::memcpy(&actionId, action, sizeof(actionId));
  const LONG result = winVerifyTrust(window, &actionId, &real);
  data->hWVTStateData = real.hWVTStateData;
  return result;
}

win::CRYPT_PROVIDER_DATA* RealWindowsApi::WTHelperProvDataFromStateData(win::HANDLE stateData) {
  using Function = CRYPT_PROVIDER_DATA*(WINAPI*)(HANDLE);
  const auto function = FindExport<Function>(L"wintrust.dll", "WTHelperProvDataFromStateData");
  if (function == nullptr) return nullptr;
  return reinterpret_cast<win::CRYPT_PROVIDER_DATA*>(function(stateData));
}

win::CRYPT_PROVIDER_SGNR* RealWindowsApi::WTHelperGetProvSignerFromChain(
    win::CRYPT_PROVIDER_DATA* data, win::DWORD signer, win::BOOL counterSigner,
    win::DWORD counterSignerIndex) {
  using Function = CRYPT_PROVIDER_SGNR*(WINAPI*)(CRYPT_PROVIDER_DATA*, DWORD, BOOL, DWORD);
  const auto function = FindExport<Function>(L"wintrust.dll", "WTHelperGetProvSignerFromChain");
  if (function == nullptr) return nullptr;
  return reinterpret_cast<win::CRYPT_PROVIDER_SGNR*>(function(
      reinterpret_cast<CRYPT_PROVIDER_DATA*>(data), signer, counterSigner, counterSignerIndex));
}

win::CRYPT_PROVIDER_CERT* RealWindowsApi::WTHelperGetProvCertFromChain(
    win::CRYPT_PROVIDER_SGNR* signer, win::DWORD certificate) {
  using Function = CRYPT_PROVIDER_CERT*(WINAPI*)(CRYPT_PROVIDER_SGNR*, DWORD);
  const auto function = FindExport<Function>(L"wintrust.dll", "WTHelperGetProvCertFromChain");
  if (function == nullptr) return nullptr;
  return reinterpret_cast<win::CRYPT_PROVIDER_CERT*>(
      function(reinterpret_cast<CRYPT_PROVIDER_SGNR*>(signer), certificate));
}

win::BOOL RealWindowsApi::CertCompareCertificateName(win::DWORD encoding,
                                                     win::CERT_NAME_BLOB* first,
                                                     win::CERT_NAME_BLOB* second) {
  using Function = BOOL(WINAPI*)(DWORD, PCERT_NAME_BLOB, PCERT_NAME_BLOB);
  const auto function = FindExport<Function>(L"crypt32.dll", "CertCompareCertificateName");
  if (function == nullptr) return FALSE;
  return function(encoding, reinterpret_cast<PCERT_NAME_BLOB>(first),
                  reinterpret_cast<PCERT_NAME_BLOB>(second));
}

win::BOOL RealWindowsApi::SetProcessMitigationPolicy(win::PROCESS_MITIGATION_POLICY policy,
                                                     void* buffer, std::size_t length) {
  // Looked up: Windows 7 lacks it, and the programs run there too.
  using Function = BOOL(WINAPI*)(PROCESS_MITIGATION_POLICY, PVOID, SIZE_T);
  const auto function = FindKernel32Export<Function>("SetProcessMitigationPolicy");
  if (function == nullptr) return FALSE;
  return function(static_cast<PROCESS_MITIGATION_POLICY>(policy), buffer, length);
}
