// An empty library that stand-ins load under the names a scenario gives it (a product library such
// as "ZelquorCore.dll", or an unrelated one), so that their processes hold a module of that name.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
