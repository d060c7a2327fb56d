// What the setup check reads of a file before it runs it: each kind of file it meets as a setup
// program, made here byte by byte.
#include "tests/kit/program_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A PE file's headers: MZ, the PE signature at 0x80, the file header with `machine`, and an
// optional header of `magic` with `subsystem` and a certificate table of `certificateSize`.
std::string Headers(std::uint16_t machine, std::uint16_t magic, std::uint16_t subsystem,
                    std::uint32_t certificateSize) {
  std::string bytes(0x80 + 4 + 20 + 240, '\0');
  bytes[0] = 'M';
  bytes[1] = 'Z';
  const std::uint32_t peOffset = 0x80;
  std::memcpy(&bytes[60], &peOffset, 4);
  std::memcpy(&bytes[0x80], "PE\0\0", 4);
  std::memcpy(&bytes[0x84], &machine, 2);
  const std::size_t optional = 0x84 + 20;
  std::memcpy(&bytes[optional], &magic, 2);
  std::memcpy(&bytes[optional + 68], &subsystem, 2);
  const std::size_t certificate = optional + (magic == 0x10b ? 96 : 112) + 4 * 8;
  std::memcpy(&bytes[certificate + 4], &certificateSize, 4);
  return bytes;
}

struct Case {
  const char* name;
  std::string bytes;
  ProgramFile::Kind kind;
  Subsystem subsystem;
  bool signedFile;
};

class ProgramFileCase : public testing::TestWithParam<Case> {};

TEST_P(ProgramFileCase, IsReadAsWhatItIs) {
  const Case& c = GetParam();
  const fs::path file = fs::temp_directory_path() / (std::string("program_file_") + c.name);
  {
    std::ofstream out(file, std::ios::binary);
    out << c.bytes;
  }
  const ProgramFile program = ReadProgramFile(file);
  fs::remove(file);
  EXPECT_EQ(program.kind, c.kind);
  EXPECT_EQ(program.subsystem, c.subsystem);
  EXPECT_EQ(program.signed_, c.signedFile);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ProgramFileCase,
    testing::Values(Case{"x64_gui", Headers(0x8664, 0x20b, 2, 0), ProgramFile::Kind::kX64,
                         Subsystem::kGui, false},
                    Case{"x86_console", Headers(0x14c, 0x10b, 3, 0), ProgramFile::Kind::kX86,
                         Subsystem::kConsole, false},
                    Case{"x86_signed", Headers(0x14c, 0x10b, 2, 0x1a00), ProgramFile::Kind::kX86,
                         Subsystem::kGui, true},
                    Case{"x64_signed", Headers(0x8664, 0x20b, 2, 0x1a00), ProgramFile::Kind::kX64,
                         Subsystem::kGui, true},
                    Case{"arm64", Headers(0xaa64, 0x20b, 2, 0), ProgramFile::Kind::kOtherMachine,
                         Subsystem::kGui, false},
                    Case{"text", "not a program\r\n", ProgramFile::Kind::kNotAProgram,
                         Subsystem::kUnknown, false},
                    Case{"empty", "", ProgramFile::Kind::kNotAProgram, Subsystem::kUnknown, false},
                    // An MS-DOS program: MZ, and no PE header where it points.
                    Case{"mz_only", Headers(0x14c, 0x10b, 2, 0).substr(0, 0x80),
                         ProgramFile::Kind::kNotAProgram, Subsystem::kUnknown, false},
                    Case{"bad_optional_magic", Headers(0x14c, 0x107, 2, 0),
                         ProgramFile::Kind::kNotAProgram, Subsystem::kUnknown, false}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(ProgramFile, MissingFileOrFolderIsUnreadableWithItsReason) {
  const fs::path missing = fs::temp_directory_path() / "program_file_missing.exe";
  fs::remove(missing);
  const ProgramFile file = ReadProgramFile(missing);
  EXPECT_EQ(file.kind, ProgramFile::Kind::kUnreadable);
  EXPECT_FALSE(file.error.empty());
  const ProgramFile folder = ReadProgramFile(fs::temp_directory_path());
  EXPECT_EQ(folder.kind, ProgramFile::Kind::kUnreadable);
  EXPECT_EQ(folder.error, "it is a folder");
}

}  // namespace
