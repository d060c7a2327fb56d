// The updater's arguments: /install <installer> and /backupdir <folder>, each optional.
#pragma once

#include "common/windows_api.h"
#include "framework/command_line_info.h"

class CPmUpdaterCommandLineInfo : public CCommandLineInfo {
 public:
  // The buffers are filled only when a value is taken or a default worked out.
  explicit CPmUpdaterCommandLineInfo(WindowsApi& os);
  ~CPmUpdaterCommandLineInfo() override = default;

  using CCommandLineInfo::ParseParam;
  // Takes the install and backupdir switches (exact, each once, never as the last argument) and
  // the value after each; anything else, and a value of 260 characters or more, sets m_bError.
  void ParseParam(const win::WCHAR* param, win::BOOL isFlag, win::BOOL isLast) override;

  // Returns FALSE if there is no installer path: the default, "ZelquorInstaller.exe" beside the
  // running program, cannot be worked out or does not fit m_szInstallerPath.
  win::BOOL GetInstallerPath();
  // Returns FALSE if there is no folder to back up: the default, the folder Zelquor in the user's
  // roaming application-data folder, cannot be worked out or does not fit m_szBackupDir.
  win::BOOL GetBackupDir();

  win::BOOL m_bError = FALSE;
  win::WCHAR m_szInstallerPath[win::MAX_PATH];
  win::BOOL m_bExpectInstallerPath = FALSE;
  win::BOOL m_bInstallerPathSet = FALSE;
  win::WCHAR m_szBackupDir[win::MAX_PATH];
  win::BOOL m_bExpectBackupDir = FALSE;
  win::BOOL m_bBackupDirSet = FALSE;

 private:
  WindowsApi& m_os;
};
