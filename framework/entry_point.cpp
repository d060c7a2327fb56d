// The entry point of our Windows programs, in place of the C runtime's start-up (Windows builds
// only; the benchmark's floor programs start here too).
//
// The MinGW-w64 runtime's start-up is 8 KB of every program: copies of the arguments and the
// environment for main(), pseudo relocations for data imported from DLLs, thread-local storage
// callbacks, the floating-point and exception-filter set-up. These programs use none of it: they
// read their command line from Windows, import no data (the link refuses to import data, so that
// no pseudo relocation can be needed), have one thread and no floating point, and leave crashes to
// Windows. What they need is done here, as the runtime did it: msvcrt is told that this is a GUI
// program (its abort message is a box), the static objects are constructed, wWinMain gets what
// Windows gives, and the process ends with its result. Like the runtime, this calls Windows
// directly: the programs' own Windows layer does not exist yet.
//
// Static objects live until the process ends: the programs end with ExitProcess, inside
// InitInstance or right after it, and nothing of theirs needs to run at exit. So the destructors
// that the compiler registers with atexit are not kept.
#include <windows.h>

extern "C" {
extern IMAGE_DOS_HEADER __ImageBase;    // the linker's: the program's own module
void __main();                          // libgcc's: runs the static constructors once
void __cdecl __set_app_type(int type);  // msvcrt's
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR arguments, int show);
}

namespace {

constexpr int kGuiApp = 2;

// What follows the program's name (quoted or not) and the blanks after it, as the runtime gives it
// to wWinMain.
wchar_t* ArgumentsOf(wchar_t* commandLine) {
  bool quoted = false;
  while (*commandLine > L' ' || (*commandLine != L'\0' && quoted)) {
    if (*commandLine == L'"') quoted = !quoted;
    ++commandLine;
  }
  while (*commandLine != L'\0' && *commandLine <= L' ') ++commandLine;
  return commandLine;
}

int ShowCommand() {
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  GetStartupInfoW(&startup);
  return (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? startup.wShowWindow : SW_SHOWDEFAULT;
}

}  // namespace

extern "C" int __cdecl atexit(void (*)()) { return 0; }

// The linker's default entry of a GUI program. Windows does not promise the stack alignment that
// the compiler's code may assume.
extern "C" __attribute__((force_align_arg_pointer)) void WinMainCRTStartup() {
  __set_app_type(kGuiApp);
  __main();
  ExitProcess(static_cast<UINT>(wWinMain(reinterpret_cast<HINSTANCE>(&__ImageBase), nullptr,
                                         ArgumentsOf(GetCommandLineW()), ShowCommand())));
}
