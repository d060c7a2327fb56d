// Custom actions of the test packages (product.wxs), in a DLL as vendors write them: one fails the
// installation, one takes twelve seconds. Windows Installer calls them by their export names.
#include <windows.h>

#include <msi.h>

extern "C" {

__declspec(dllexport) UINT __stdcall FailTheInstallation(MSIHANDLE) {
  return ERROR_INSTALL_FAILURE;
}

__declspec(dllexport) UINT __stdcall TakeTwelveSeconds(MSIHANDLE) {
  Sleep(12000);
  return ERROR_SUCCESS;
}

}  // extern "C"
