#include "framework/win_main.h"

int AfxWinMain(CWinApp& app) {
  // An elevated program started from a downloads folder must not load DLLs that lie beside it.
  app.Os().SetDefaultDllDirectories(win::LOAD_LIBRARY_SEARCH_SYSTEM32);
  // There is no message loop to run: both programs do their whole work in InitInstance.
  app.InitInstance();
  return app.ExitInstance();
}
