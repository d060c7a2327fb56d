#include "tests/fake/host_attributes.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

using namespace win;
namespace fs = std::filesystem;

namespace {

// Where Wine keeps the hidden and system attributes, as Samba does: "0x" and the bits in hex.
constexpr char kDosAttributes[] = "user.DOSATTRIB";
constexpr mode_t kWritable = S_IWUSR | S_IWGRP | S_IWOTH;

bool HiddenByExtendedAttribute(const fs::path& path) {
  char value[32] = {};
  const ssize_t length = lgetxattr(path.c_str(), kDosAttributes, value, sizeof(value) - 1);
  if (length <= 2 || value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) return false;
  return (std::strtoul(value + 2, nullptr, 16) & FILE_ATTRIBUTE_HIDDEN) != 0;
}

}  // namespace

DWORD HostAttributes(const fs::path& path) {
  struct stat entry = {};
  if (lstat(path.c_str(), &entry) != 0) return INVALID_FILE_ATTRIBUTES;
  DWORD attributes = 0;
  if (S_ISLNK(entry.st_mode)) {
    std::error_code error;
    attributes = FILE_ATTRIBUTE_REPARSE_POINT;
    if (fs::is_directory(path, error)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    return attributes;
  }
  attributes = S_ISDIR(entry.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  if (!(entry.st_mode & kWritable)) attributes |= FILE_ATTRIBUTE_READONLY;
  const std::string name = path.filename().string();
  if ((name.size() > 1 && name[0] == '.' && name != "..") || HiddenByExtendedAttribute(path)) {
    attributes |= FILE_ATTRIBUTE_HIDDEN;
  }
  return attributes;
}

void SetHostAttributes(const fs::path& path, DWORD attributes) {
  // The extended attribute needs write permission, so it is set before read-only takes it away.
  fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
  if (attributes & FILE_ATTRIBUTE_HIDDEN) {
    static const char kHidden[] = "0x2";
    if (setxattr(path.c_str(), kDosAttributes, kHidden, sizeof(kHidden) - 1, 0) != 0) {
      throw std::runtime_error("no extended attributes here: cannot make a hidden file at " +
                               path.string());
    }
  } else {
    removexattr(path.c_str(), kDosAttributes);
  }
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  }
}
