/*
 * Classifies a file from at most 64 bytes at its start and 264 more at the offset they name,
 * without loading it as a program. ReadProgramFile narrows the kind step by step: unreadable until
 * the file opens, then not a program, and a processor only once the MZ, PE and optional-header
 * tests have passed. An early return leaves the later fields at their defaults, and Described
 * words the result for messages.
 */
#include "tests/kit/program_file.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

namespace {

// Copies the bytes instead of casting the pointer, as a header field may lie at an address not
// aligned for its type.
std::uint16_t U16(const char* at) {
  std::uint16_t value = 0;
  std::memcpy(&value, at, sizeof(value));
  return value;
}

std::uint32_t U32(const char* at) {
  std::uint32_t value = 0;
  std::memcpy(&value, at, sizeof(value));
  return value;
}

constexpr std::uint16_t kMachineI386 = 0x14c;
constexpr std::uint16_t kMachineAmd64 = 0x8664;
constexpr std::uint16_t kOptional32 = 0x10b;
constexpr std::uint16_t kOptional64 = 0x20b;

}  // namespace

ProgramFile ReadProgramFile(const std::filesystem::path& file) {
  ProgramFile program;
  std::error_code error;
  if (std::filesystem::is_directory(file, error)) {
    program.error = "it is a folder";
    return program;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    program.error = std::error_code(errno, std::generic_category()).message();
    return program;
  }
  program.kind = ProgramFile::Kind::kNotAProgram;
  char dos[64] = {};
  if (!in.read(dos, sizeof(dos)) || dos[0] != 'M' || dos[1] != 'Z') return program;
  const std::uint32_t peOffset = U32(dos + 60);
  // The file header (20 bytes after the signature) and the optional header up to the data
  // directories' end: the certificate table is the fifth directory.
  std::vector<char> header(4 + 20 + 240);
  in.seekg(peOffset);
  in.read(header.data(), static_cast<std::streamsize>(header.size()));
  // A short read is no error here: the fields below are read only where the bytes got reach them.
  const std::size_t got = static_cast<std::size_t>(in.gcount());
  if (got < 4 + 20 + 2 || std::memcmp(header.data(), "PE\0\0", 4) != 0) return program;
  const char* fileHeader = header.data() + 4;
  const char* optional = fileHeader + 20;
  const std::uint16_t machine = U16(fileHeader);
  const std::uint16_t magic = U16(optional);
  if (magic != kOptional32 && magic != kOptional64) return program;
  program.kind = machine == kMachineI386    ? ProgramFile::Kind::kX86
                 : machine == kMachineAmd64 ? ProgramFile::Kind::kX64
                                            : ProgramFile::Kind::kOtherMachine;
  if (got >= 4 + 20 + 70) {
    // The subsystem is 68 bytes in for both header forms: the 64-bit one drops a 4-byte field
    // before it and widens another by 4.
    const std::uint16_t subsystem = U16(optional + 68);
    program.subsystem = subsystem == 2   ? Subsystem::kGui
                        : subsystem == 3 ? Subsystem::kConsole
                                         : Subsystem::kUnknown;
  }
  const std::size_t directories = magic == kOptional32 ? 96 : 112;
  // A directory entry is an offset and a size of 4 bytes each, so the fifth starts at 96 + 32 =
  // 128 or at 112 + 32 = 144, and its size 4 bytes further.
  const std::size_t certificate = directories + 4 * 8;
  if (got >= 4 + 20 + certificate + 8) program.signed_ = U32(optional + certificate + 4) != 0;
  return program;
}

std::string Described(const ProgramFile& program) {
  switch (program.kind) {
    case ProgramFile::Kind::kX86:
      return "a 32-bit program";
    case ProgramFile::Kind::kX64:
      return "a 64-bit program";
    case ProgramFile::Kind::kOtherMachine:
      return "a program for another processor";
    case ProgramFile::Kind::kNotAProgram:
      return "not a program";
    case ProgramFile::Kind::kUnreadable:
      break;
  }
  return "unreadable (" + program.error + ")";
}
