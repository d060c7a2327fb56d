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
};
