// Forced into a build of the example caller (g++ -include) for the person who declines the consent
// prompt, which Wine never shows: ShellExecuteExW then fails with ERROR_CANCELLED, as Windows'
// does. What the caller asked for is traced, for the test to check that it asked for elevation.
#include <windows.h>

#include <shellapi.h>

#include <string>

inline BOOL DeclinedAtTheConsentPrompt(SHELLEXECUTEINFOW* info) {
  OutputDebugStringW((std::wstring(L"consent prompt for ") + info->lpVerb + L" " + info->lpFile +
                      L" " + info->lpParameters + L": declined")
                         .c_str());
  SetLastError(ERROR_CANCELLED);
  return FALSE;
}
#define ShellExecuteExW DeclinedAtTheConsentPrompt
