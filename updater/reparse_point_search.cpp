#include "updater/reparse_point_search.h"

#include "common/text.h"
#include "updater/well_known_owners.h"

using namespace win;

namespace {

bool IsDotEntry(LPCWSTR name) { return TextEquals(name, u".") || TextEquals(name, u".."); }

// Opens the file or folder itself, a link at it not followed, with `access`; other programs keep
// every right to it.
HANDLE OpenItself(WindowsApi& os, LPCWSTR path, DWORD access) {
  return os.CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING,
                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Whether the file in `path` has more than one name (or its names cannot be counted).
bool HasOtherNames(WindowsApi& os, LPCWSTR path) {
  const HANDLE file = OpenItself(os, path, FILE_READ_ATTRIBUTES);
  if (file == INVALID_HANDLE_VALUE) return true;
  BY_HANDLE_FILE_INFORMATION information = {};
  const bool counted = os.GetFileInformationByHandle(file, &information) != FALSE;
  os.CloseHandle(file);
  return !counted || information.nNumberOfLinks != 1;
}

bool ContentsHoldLink(WindowsApi& os, WCHAR* path);

// Whether a listed entry of the folder in `path` is, or (a folder) holds, a link.
bool EntryHoldsLink(WindowsApi& os, WCHAR* path, const WIN32_FIND_DATAW& entry) {
  if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return true;
  const std::size_t length = TextLength(path);
  bool holds = !AppendWhole(path, MAX_PATH, u"\\") || !AppendWhole(path, MAX_PATH, entry.cFileName);
  if (!holds) {
    holds = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? ContentsHoldLink(os, path)
                                                                : HasOtherNames(os, path);
  }
  path[length] = u'\0';
  return holds;
}

// Looks through the folder whose path `path` holds (no trailing backslash, in a buffer of
// MAX_PATH characters). The buffer is shared by every level and holds `path` again on return.
bool ContentsHoldLink(WindowsApi& os, WCHAR* path) {
  const std::size_t length = TextLength(path);
  if (!AppendWhole(path, MAX_PATH, u"\\*")) return true;
  WIN32_FIND_DATAW entry = {};
  const HANDLE search = os.FindFirstFileW(path, &entry);
  path[length] = u'\0';
  if (search == INVALID_HANDLE_VALUE) return true;

  bool holds = false;
  for (;;) {
    if (!IsDotEntry(entry.cFileName)) holds = EntryHoldsLink(os, path, entry);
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

// Whether the link at `path` was made by an administrator, judged by its owner.
bool IsAdministratorsLink(WindowsApi& os, LPCWSTR path) {
  const HANDLE link = OpenItself(os, path, READ_CONTROL);
  if (link == INVALID_HANDLE_VALUE) return false;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  bool administrators = false;
  if (os.GetSecurityInfo(link, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                         nullptr, &descriptor) == ERROR_SUCCESS) {
    // The owners whose links count as an administrator's.
    static const SID6* const kTrusted[] = {&kAdministrators, &kSystem, &kTrustedInstaller};
    for (const SID6* trusted : kTrusted) {
      if (owner != nullptr && os.EqualSid(owner, const_cast<SID6*>(trusted))) administrators = true;
    }
    os.LocalFree(descriptor);
  }
  os.CloseHandle(link);
  return administrators;
}

// Where the folders under a path's root begin: after "X:\" or after "\\server\share\"; 0 for a
// path that starts at neither.
std::size_t FirstFolderAt(LPCWSTR path) {
  const std::size_t length = TextLength(path);
  const auto isLetter = [](WCHAR c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
  };
  if (length >= 3 && isLetter(path[0]) && path[1] == u':' && path[2] == u'\\') return 3;
  if (length < 3 || path[0] != u'\\' || path[1] != u'\\' || path[2] == u'\\' || path[2] == u'?' ||
      path[2] == u'.') {
    return 0;
  }
  // "\\server\share\": the root ends after the backslash that follows the share's name.
  int backslashes = 0;
  for (std::size_t at = 2; at < length; ++at) {
    if (path[at] != u'\\') continue;
    if (++backslashes == 2) return at + 1;
  }
  return 0;
}

// Whether the folder in `path` (no trailing backslash, except a drive's root) is a link a user
// could have made, or cannot be looked at.
bool IsUserLink(WindowsApi& os, LPCWSTR path) {
  const DWORD attributes = os.GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return true;
  }
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && !IsAdministratorsLink(os, path);
}

}  // namespace

bool HoldsLink(WindowsApi& os, LPCWSTR folder) {
  WCHAR path[MAX_PATH] = {};
  if (!CopyWhole(path, MAX_PATH, folder)) return true;
  // With a trailing backslash the folder a link leads to would be looked at, not the link itself.
  const std::size_t length = TextLength(path);
  if (length > 0 && path[length - 1] == u'\\') path[length - 1] = u'\0';

  const DWORD attributes = os.GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return true;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
  return ContentsHoldLink(os, path);
}

bool WayHoldsUserLink(WindowsApi& os, LPCWSTR folder) {
  WCHAR path[MAX_PATH] = {};
  if (!CopyWhole(path, MAX_PATH, folder)) return true;
  std::size_t length = TextLength(path);
  while (length > 0 && path[length - 1] == u'\\') path[--length] = u'\0';
  const std::size_t firstFolder = FirstFolderAt(path);
  if (firstFolder == 0) return true;

  // The root itself, then each folder below it, down to the one that holds `folder`.
  const WCHAR rootEnd = path[firstFolder];
  path[firstFolder] = u'\0';
  const bool rootIsUserLink = IsUserLink(os, path);
  path[firstFolder] = rootEnd;
  if (rootIsUserLink) return true;
  for (std::size_t at = firstFolder; at < length; ++at) {
    if (path[at] != u'\\') continue;
    path[at] = u'\0';
    const bool userLink = IsUserLink(os, path);
    path[at] = u'\\';
    if (userLink) return true;
  }
  return false;
}
