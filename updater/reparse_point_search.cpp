#include "updater/reparse_point_search.h"

#include "common/text.h"

using namespace win;

namespace {

bool IsDotEntry(LPCWSTR name) { return TextEquals(name, u".") || TextEquals(name, u".."); }

bool ContentsHoldReparsePoint(WindowsApi& os, WCHAR* path);

// Whether a listed entry of the folder in `path` is, or (a folder) holds, a reparse point.
bool EntryHoldsReparsePoint(WindowsApi& os, WCHAR* path, const WIN32_FIND_DATAW& entry) {
  if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return true;
  if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  const std::size_t length = TextLength(path);
  const bool holds = !AppendWhole(path, MAX_PATH, u"\\") ||
                     !AppendWhole(path, MAX_PATH, entry.cFileName) ||
                     ContentsHoldReparsePoint(os, path);
  path[length] = u'\0';
  return holds;
}

// Looks through the folder whose path `path` holds (no trailing backslash, in a buffer of
// MAX_PATH characters). The buffer is shared by every level and holds `path` again on return.
bool ContentsHoldReparsePoint(WindowsApi& os, WCHAR* path) {
  const std::size_t length = TextLength(path);
  if (!AppendWhole(path, MAX_PATH, u"\\*")) return true;
  WIN32_FIND_DATAW entry = {};
  const HANDLE search = os.FindFirstFileW(path, &entry);
  path[length] = u'\0';
  if (search == INVALID_HANDLE_VALUE) return true;

  bool holds = false;
  for (;;) {
    if (!IsDotEntry(entry.cFileName)) holds = EntryHoldsReparsePoint(os, path, entry);
    if (holds) break;
    if (!os.FindNextFileW(search, &entry)) {
      // A listing that breaks off before its end could hide a link.
      holds = os.GetLastError() != ERROR_NO_MORE_FILES;
      break;
    }
  }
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
