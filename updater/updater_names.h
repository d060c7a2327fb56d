// Names the updater shares with the product and its installer.
#pragma once

#include "common/product.h"

// The installer run when no install switch is given, looked for beside the updater.
inline constexpr char16_t kInstallerFileName[] = u"ZelquorInstaller.exe";

// The window class of the product's main window.
inline constexpr char16_t kMainFrameClassName[] = u"ZelquorMainFrameClass";

// The folder under the temporary folder that receives the copy of the user's data.
inline constexpr char16_t kBackupFolderName[] = u"ZelquorBackup\\";

// The lock that keeps update runs apart, one name for the whole machine (the global namespace
// spans every session), and who may open it: Administrators and SYSTEM, its owner Administrators.
inline constexpr char16_t kUpdateLockName[] = u"Global\\" ZELQUOR_PRODUCT_NAME u"UpdateLock";
inline constexpr char16_t kUpdateLockSecurity[] = u"O:BAD:(A;;GA;;;BA)(A;;GA;;;SY)";
