#include "updater/reparse_point_search.h"

#include "common/text.h"

using namespace win;

namespace {

bool IsDotEntry(LPCWSTR name) { return TextEquals(name, u".") || TextEquals(name, u".."); }

// Looks through the folder whose path `path` holds (no trailing backslash, in a buffer of
// MAX_PATH characters). The buffer is shared by every level and holds `path` again on return.
bool ContentsHoldReparsePoint(WindowsApi& os, WCHAR* path) {
  const std::size_t length = TextLength(path);
  if (!AppendWhole(path, MAX_PATH, u"\\*")) return true;
  WIN32_FIND_DATAW found = {};
  const HANDLE search = os.FindFirstFileW(path, &found);
  path[length] = u'\0';
  if (search == INVALID_HANDLE_VALUE) return true;

  bool holds = false;
  do {
    if (IsDotEntry(found.cFileName)) continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      holds = true;
    } else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      holds = !AppendWhole(path, MAX_PATH, u"\\") ||
              !AppendWhole(path, MAX_PATH, found.cFileName) || ContentsHoldReparsePoint(os, path);
      path[length] = u'\0';
    }
  } while (!holds && os.FindNextFileW(search, &found));
  os.FindClose(search);
  return holds;
}

}  // namespace

bool HoldsReparsePoint(WindowsApi& os, LPCWSTR folder) {
  WCHAR path[MAX_PATH] = {};
  if (!CopyWhole(path, MAX_PATH, folder)) return true;
  // With a trailing backslash the folder a link leads to would be looked at, not the link itself.
  const std::size_t length = TextLength(path);
  if (length > 0 && path[length - 1] == u'\\') path[length - 1] = u'\0';

  const DWORD attributes = os.GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return true;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
  return ContentsHoldReparsePoint(os, path);
}
