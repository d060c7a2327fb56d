// A second, plain implementation of the C runtime's command-line splitting, written from its rules
// for the fuzz target to compare the framework's argument reader against.
#pragma once

#include <string>
#include <vector>

// The program name first, then each argument. The rules, as the Visual C++ runtime applies them:
// - The program name: after an opening quote, everything up to the next quote (or the end), and
//   the closing quote is dropped; otherwise everything up to the first blank or tab. Backslashes
//   and quotes inside it are taken as they are.
// - Arguments are separated by blanks and tabs outside quotes.
// - 2n backslashes followed by a quote give n backslashes, and the quote opens or closes a quoted
//   part; 2n+1 backslashes followed by a quote give n backslashes and a literal quote.
// - Inside a quoted part, two quotes in a row give one literal quote and the part stays open.
// - Backslashes not followed by a quote are taken as they are.
// - An unclosed quoted part runs to the end.
std::vector<std::u16string> SplitLikeTheCRuntime(const std::u16string& commandLine);
