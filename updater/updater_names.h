// Names the updater shares with the product and its installer.
#pragma once

// The installer run when no install switch is given, looked for beside the updater.
inline constexpr char16_t kInstallerFileName[] = u"ZelquorInstaller.exe";

// The window class of the product's main window.
inline constexpr char16_t kMainFrameClassName[] = u"ZelquorMainFrameClass";

// The folder under the temporary folder that receives the copy of the user's data.
inline constexpr char16_t kBackupFolderName[] = u"ZelquorBackup\\";
