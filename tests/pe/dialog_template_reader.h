// Reading a compiled dialog resource (an extended dialog template, DLGTEMPLATEEX) back into the
// form the simulated Windows uses, so that the two can be compared field by field.
#pragma once

#include <string>
#include <vector>

#include "tests/fake/simulated_windows.h"

struct ReadDialog {
  SimDialogTemplate dialog;
  // Parts the simulated form has no place for; all are empty or 0 in our template.
  std::u16string menu;
  std::u16string windowClass;
  std::vector<win::DWORD> controlExStyles;
  std::vector<win::DWORD> helpIds;
  int extraBytes = 0;
};

// Reads `bytes`. Predefined control classes, which templates hold as numbers, come back by name
// ("Button", "Static", ...); a class held as text comes back as that text. Throws
// std::runtime_error when the bytes are not an extended dialog template.
ReadDialog ReadDialogTemplate(const std::string& bytes);
