// What an installation leaves on the machine that the setup check can see without knowing the
// setup program: the program-files folders' entries and the installed products (Windows'
// uninstall list, in its 64- and 32-bit views), and the entries of the user's temporary folder.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

struct MachineTraces {
  std::set<std::string> installed;  // "C:\Program Files\Zelquor", "product Zelquor"
  std::set<std::string> inTemp;     // full paths
};

// `scratch`, the check's own folder in the temporary folder, is left out.
MachineTraces ReadMachineTraces(const std::filesystem::path& temp,
                                const std::filesystem::path& scratch);

// What is in `after` and not in `before`.
std::vector<std::string> Added(const std::set<std::string>& before,
                               const std::set<std::string>& after);
