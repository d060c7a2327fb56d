// UpdaterTestKit.exe --check-setup FOLDER [--once] [--failing FOLDER] [--uninstall "COMMAND"]
//                                        [--installer NAME] [--timeout SECONDS] [--keep]
// Runs an author's setup program behind the kit's ZelquorInstaller, as the updater runs it, and
// names each rule of docs/setup-programs.md that it broke: from its own folder, from another
// current folder, and with the installation made to fail (each Windows Installer package of the
// folder swapped in turn for the kit's failing one; FOLDER of --failing, the author's own failing
// variant). Ends with 0 when the installation's result came through and no rule was broken, 1
// when one was, 2 when it could not check.
#pragma once

int CheckSetup(int argc, wchar_t** argv);
