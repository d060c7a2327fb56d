#include "updater/backup.h"

// Not built yet: the run calls it in its place, and it copies nothing.
void BackUpUserData(WindowsApi&, win::LPCWSTR) {}
