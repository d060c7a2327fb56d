// What the fuzz targets share: turning the fuzzer's bytes into UTF-16 text, and stopping the run
// at a broken invariant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Bytes below 0x80 are characters of their own, so that seeds can be written as plain text. A byte
// of 0x80 or more takes the next two bytes as one UTF-16 unit of any value (little-endian): lone
// surrogates, NULs and characters outside Latin-1 all come out this way.
std::u16string DecodeText(const std::uint8_t* data, std::size_t size);

// The lines of `text`, split at each "\n"; an empty text has no lines.
std::vector<std::u16string> SplitLines(const std::u16string& text);

// The text before its first NUL: what a NUL-terminated Windows string keeps of it.
std::u16string BeforeNul(const std::u16string& text);

// Ends the run with `invariant` named when it does not hold; libFuzzer keeps the input.
void Require(bool holds, const char* invariant);
