// What a file is as a program, from its headers alone: whether Windows can load it at all, for
// which processor, for which subsystem, and whether it carries a signature. The setup check reads
// the setup program and the kit's own launcher so, before it runs anything.
#pragma once

#include <filesystem>
#include <string>

enum class Subsystem { kUnknown, kGui, kConsole };

struct ProgramFile {
  enum class Kind {
    kUnreadable,   // it cannot be opened or read
    kNotAProgram,  // no MZ header, or none of the PE header it points at
    kX86,
    kX64,
    kOtherMachine,  // a program for another processor (ARM64, ...)
  };
  Kind kind = Kind::kUnreadable;
  Subsystem subsystem = Subsystem::kUnknown;
  bool signed_ = false;  // its certificate table is not empty
  std::string error;     // with kUnreadable: why
};

ProgramFile ReadProgramFile(const std::filesystem::path& file);

// "a 32-bit program", "a 64-bit program", "a program for another processor", "not a program".
std::string Described(const ProgramFile& program);
