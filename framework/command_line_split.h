// Splitting a process's command line into arguments.
#pragma once

#include <string>
#include <vector>

#include "common/win_types.h"

// Splits `commandLine` by the rules of the Windows C runtime: the program name ends at the first
// blank or tab (or at its closing quote, with no escapes); arguments are separated by blanks and
// tabs; double quotes group; 2n backslashes before a quote give n backslashes and the quote's
// meaning, 2n+1 give n backslashes and a literal quote; "" inside quotes is a literal quote; other
// backslashes are literal. The program name is the first element.
std::vector<std::u16string> SplitCommandLine(win::LPCWSTR commandLine);
