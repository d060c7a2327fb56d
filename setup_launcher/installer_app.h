// ZelquorInstaller's application object: runs the setup program that fits the system.
#pragma once

#include "framework/afx_string.h"
#include "framework/win_app.h"

class CPelmarinInstallerApp : public CWinApp {
  DECLARE_DYNAMIC(CPelmarinInstallerApp)
 public:
  explicit CPelmarinInstallerApp(WindowsApi& os);
  ~CPelmarinInstallerApp() override = default;
  DECLARE_MESSAGE_MAP()

 public:
  // Runs "setupX64.exe" on 64-bit Windows, "setupX86.exe" otherwise, from the own folder, and ends
  // the process with the installation's exit code, or 1603 when the setup cannot be run. Returns
  // FALSE only when the own path or folder cannot be read, which ends the program with exit code 0.
  win::BOOL InitInstance() override;

  // Writes one debug trace line naming `path`, then runs it and its first child to their end.
  win::BOOL RunInstaller(const CString& path, win::DWORD& exitCode);

 private:
  bool IsRunningOn64BitWindows();
};
