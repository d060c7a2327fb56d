// The settings file that a product stand-in saves as it exits, made alike by the stand-in and by
// the host that judges the outcome: lines that differ from one another, so that a cut or a
// misplaced piece shows.
#pragma once

#include <cstddef>
#include <string>

inline std::string SavedSettings(std::size_t size) {
  std::string text;
  for (unsigned line = 0; text.size() < size; ++line) {
    text += "setting_" + std::to_string(line) + "=value of setting " + std::to_string(line * 7) +
            "\r\n";
  }
  text.resize(size);
  return text;
}
