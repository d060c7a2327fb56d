// Looking for links (junctions, symbolic links, mount points) in a folder tree.
#pragma once

#include "common/windows_api.h"

// True when `folder` itself, or any file or folder inside it at any depth, is a reparse point.
// Looks without following any link and never descends into one. Also true when the folder or a
// folder inside it cannot be looked through (missing, not a folder, a path too long, a listing
// that fails): a link could hide there.
bool HoldsReparsePoint(WindowsApi& os, win::LPCWSTR folder);
