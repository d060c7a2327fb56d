// Building a Windows command line from arguments, the inverse of the C runtime's splitting.
#pragma once

#include <string>
#include <vector>

// Quotes `argument` so that the C runtime's rules give it back unchanged.
std::u16string QuoteArgument(const std::u16string& argument);

// The arguments, each quoted where needed, separated by blanks.
std::u16string JoinArguments(const std::vector<std::u16string>& arguments);

// The program path (quoted) followed by each argument, quoted where needed.
std::u16string BuildCommandLine(const std::u16string& program,
                                const std::vector<std::u16string>& arguments);
