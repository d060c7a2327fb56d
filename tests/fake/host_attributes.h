// DOS attributes of files in host folders, kept the way Wine keeps them, so that one host folder
// reads the same to the simulated Windows and to Wine: read-only is a file without write
// permission, hidden is the extended attribute user.DOSATTRIB (or a name that begins with "."), a
// symbolic link is a reparse point, and every other file carries the archive attribute.
#pragma once

#include <filesystem>

#include "common/win_types.h"

// The attributes of the entry at `path` itself (a link there is not followed), or
// INVALID_FILE_ATTRIBUTES when there is none.
win::DWORD HostAttributes(const std::filesystem::path& path);

// Sets or clears FILE_ATTRIBUTE_READONLY and FILE_ATTRIBUTE_HIDDEN of the file at `path`. Throws
// std::runtime_error when the host folder cannot keep the hidden attribute.
void SetHostAttributes(const std::filesystem::path& path, win::DWORD attributes);
