// The simulated Windows' files and folders on the host: the temporary folder, folder creation,
// attributes, listings and the shell's copy.
#include <algorithm>
#include <cstring>
#include <system_error>

#include "common/text.h"
#include "tests/fake/host_attributes.h"
#include "tests/fake/simulated_windows.h"
#include "tests/fake/test_text.h"

using namespace win;
namespace fs = std::filesystem;

namespace {

// What the shell's copy returns: a parameter it cannot use, a file it may not write, and a file it
// cannot read (one that the product still holds open, say).
constexpr int kInvalidParameter = 87;
constexpr int kAccessDenied = 5;
constexpr int kSharingViolation = 32;

std::u16string WithoutTrailingBackslash(std::u16string path) {
  while (path.size() > 3 && path.back() == u'\\') path.pop_back();
  return path;
}

// A double-NUL-terminated list as it is, with both NULs (reading it runs to them).
std::u16string WholeList(LPCWSTR list) {
  if (list == nullptr) return u"(null)";
  std::size_t length = 0;
  while (list[length] != u'\0' || list[length + 1] != u'\0') ++length;
  return std::u16string(list, length + 2);
}

// The paths of a double-NUL-terminated list.
std::vector<std::u16string> ListPaths(LPCWSTR list) {
  std::vector<std::u16string> paths;
  for (LPCWSTR path = list; *path != u'\0'; path += TextLength(path) + 1) paths.push_back(path);
  return paths;
}

// The entries of a host folder by name, so that listings and copies go in one order.
std::vector<fs::path> SortedEntries(const fs::path& folder) {
  std::vector<fs::path> entries;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    entries.push_back(entry.path());
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

WIN32_FIND_DATAW FindData(const std::u16string& name, DWORD attributes, std::uintmax_t size) {
  WIN32_FIND_DATAW data = {};
  data.dwFileAttributes = attributes;
  data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFF);
  CopyWhole(data.cFileName, MAX_PATH, name.substr(0, MAX_PATH - 1).c_str());
  return data;
}

// Attributes a copy takes over: those of the file a link leads to.
DWORD CopiedAttributes(const fs::path& from) {
  std::error_code error;
  const fs::path file = fs::is_symlink(from, error) ? fs::canonical(from, error) : from;
  return HostAttributes(file) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
}

}  // namespace

void SimulatedWindows::MapFolderToHost(const std::u16string& windowsPath,
                                       const fs::path& hostPath) {
  hostFolders_.push_back({FoldCase(WithoutTrailingBackslash(windowsPath)), hostPath});
}

fs::path SimulatedWindows::HostPathOf(const std::u16string& windowsPath) const {
  const std::u16string folded = FoldCase(windowsPath);
  for (const HostFolder& folder : hostFolders_) {
    const std::u16string& root = folder.foldedPath;
    if (folded == root) return folder.hostPath;
    if (folded.compare(0, root.size() + 1, root + u"\\") != 0) continue;
    std::u16string rest = windowsPath.substr(root.size() + 1);
    std::replace(rest.begin(), rest.end(), u'\\', u'/');
    return rest.empty() ? fs::path(folder.hostPath.string() + "/")
                        : folder.hostPath / Utf16ToUtf8(rest);
  }
  return {};
}

DWORD SimulatedWindows::GetTempPathW(DWORD bufferLength, LPWSTR buffer) {
  if (Record("GetTempPathW")) return 0;
  if (tempFolder_.empty()) return 0;
  const DWORD needed = static_cast<DWORD>(tempFolder_.size() + 1);
  if (needed > bufferLength) {
    // Windows clears a buffer that the path does not fit and reports the size it needs.
    std::fill(buffer, buffer + bufferLength, u'\0');
    return needed;
  }
  CopyWhole(buffer, bufferLength, tempFolder_.c_str());
  return needed - 1;
}

BOOL SimulatedWindows::CreateDirectoryW(LPCWSTR path, SECURITY_ATTRIBUTES*) {
  if (Record("CreateDirectoryW")) return FALSE;
  const fs::path host = HostPathOf(WithoutTrailingBackslash(path));
  if (host.empty() || HostAttributes(host) != INVALID_FILE_ATTRIBUTES) return FALSE;
  std::error_code error;
  return fs::create_directory(host, error) && !error;  // one level: the parent must be there
}

DWORD SimulatedWindows::GetFileAttributesW(LPCWSTR path) {
  if (Record("GetFileAttributesW")) return INVALID_FILE_ATTRIBUTES;
  // A trailing backslash leads through a link at the path, as Wine's does.
  const fs::path host = HostPathOf(path);
  if (!host.empty()) return HostAttributes(host);
  const std::u16string text = WithoutTrailingBackslash(path);
  const File* file = FindFile(text);
  if (file != nullptr) return file->folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  const bool throughLink = text.size() < TextLength(path);
  if (junctions_.count(FoldCase(text)) > 0 && !throughLink) {
    return FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  }
  return IsFolderOnTheWay(text) ? FILE_ATTRIBUTE_DIRECTORY : INVALID_FILE_ATTRIBUTES;
}

HANDLE SimulatedWindows::FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* found) {
  if (Record("FindFirstFileW")) return INVALID_HANDLE_VALUE;
  // Only "folder\*", the whole of a folder; a link at the folder is listed through.
  const std::u16string text(pattern);
  if (text.size() < 2 || text.compare(text.size() - 2, 2, u"\\*") != 0) return INVALID_HANDLE_VALUE;
  const fs::path folder = HostPathOf(text.substr(0, text.size() - 2));
  std::error_code error;
  if (folder.empty() || !fs::is_directory(folder, error)) return INVALID_HANDLE_VALUE;

  std::vector<WIN32_FIND_DATAW> entries = {FindData(u".", FILE_ATTRIBUTE_DIRECTORY, 0),
                                           FindData(u"..", FILE_ATTRIBUTE_DIRECTORY, 0)};
  for (const fs::path& entry : SortedEntries(folder)) {
    const DWORD attributes = HostAttributes(entry);
    const bool plainFile =
        !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
    entries.push_back(FindData(Utf8ToUtf16(entry.filename().string()), attributes,
                               plainFile ? fs::file_size(entry) : 0));
  }
  const HANDLE search = NewHandle(Handle::Find());
  *found = entries[0];
  handles_[reinterpret_cast<std::uintptr_t>(search)].next = 1;
  listings_[reinterpret_cast<std::uintptr_t>(search)] = std::move(entries);
  return search;
}

BOOL SimulatedWindows::FindNextFileW(HANDLE search, WIN32_FIND_DATAW* found) {
  lastError_ = kAccessDenied;  // a listing that fails half way: a folder that went away, say
  if (Record("FindNextFileW")) return FALSE;
  Handle* handle = FindHandle(search, Handle::Kind::kFind);
  if (handle == nullptr) return FALSE;
  const std::vector<WIN32_FIND_DATAW>& entries =
      listings_[reinterpret_cast<std::uintptr_t>(search)];
  lastError_ = ERROR_NO_MORE_FILES;
  if (handle->next >= entries.size()) return FALSE;
  lastError_ = 0;
  *found = entries[handle->next++];
  return TRUE;
}

BOOL SimulatedWindows::FindClose(HANDLE search) {
  // A failing close still lets go of the handle, as CloseHandle does here: the program has no
  // other way to free it.
  const bool fails = Record("FindClose");
  if (FindHandle(search, Handle::Kind::kFind) == nullptr) return FALSE;
  handles_.erase(reinterpret_cast<std::uintptr_t>(search));
  listings_.erase(reinterpret_cast<std::uintptr_t>(search));
  return !fails;
}

int SimulatedWindows::SHFileOperationW(SHFILEOPSTRUCTW* operation) {
  if (Record("SHFileOperationW")) return kAccessDenied;
  fileOperations_.push_back(
      {operation->hwnd != nullptr, operation->wFunc, WholeList(operation->pFrom),
       WholeList(operation->pTo), operation->fFlags, operation->fAnyOperationsAborted,
       operation->hNameMappings != nullptr, operation->lpszProgressTitle != nullptr});
  if (operation->wFunc != FO_COPY || operation->pFrom == nullptr || operation->pTo == nullptr) {
    return kInvalidParameter;
  }
  const FILEOP_FLAGS flags = operation->fFlags;
  if (!(flags & FOF_SILENT)) ++fileOperationWindows_;  // its progress window

  // Without FOF_MULTIDESTFILES the destination list names one folder, which everything goes into.
  const std::vector<std::u16string> destinations = ListPaths(operation->pTo);
  if (destinations.size() != 1) return kInvalidParameter;
  const fs::path to = HostPathOf(WithoutTrailingBackslash(destinations[0]));
  if (to.empty()) return kAccessDenied;
  std::error_code error;
  if (!fs::exists(to, error)) {
    if (!(flags & FOF_NOCONFIRMMKDIR)) ++fileOperationWindows_;  // asked whether to make it
    if (!fs::create_directory(to, error)) return kAccessDenied;
  }

  int result = 0;
  for (const std::u16string& source : ListPaths(operation->pFrom)) {
    const std::size_t slash = source.rfind(u'\\');
    const std::u16string name = slash == std::u16string::npos ? source : source.substr(slash + 1);
    const fs::path folder =
        HostPathOf(slash == std::u16string::npos ? u"" : source.substr(0, slash));
    if (folder.empty() || !fs::is_directory(folder, error)) {
      result = kAccessDenied;
      break;
    }
    const std::vector<fs::path> items =
        name == u"*" ? SortedEntries(folder) : std::vector<fs::path>{folder / Utf16ToUtf8(name)};
    for (const fs::path& item : items) {
      result = CopyHostEntry(item, to / item.filename(), flags);
      if (result != 0) break;
    }
    if (result != 0) break;
  }
  if (result != 0 && !(flags & FOF_NOERRORUI)) ++fileOperationWindows_;  // its error box
  return result;
}

// Copies a file or a whole folder, as the shell does: a link is copied as what it leads to, and a
// link in the way at the destination is written through.
int SimulatedWindows::CopyHostEntry(const fs::path& from, const fs::path& to, FILEOP_FLAGS flags) {
  std::error_code error;
  if (fs::is_directory(from, error)) {
    if (!fs::exists(to, error) && !fs::create_directory(to, error)) return kAccessDenied;
    for (const fs::path& entry : SortedEntries(from)) {
      const int result = CopyHostEntry(entry, to / entry.filename(), flags);
      if (result != 0) return result;
    }
    return 0;
  }
  if (filesCopied_ == copyFailsAfter_) return kSharingViolation;
  if (fs::exists(to, error)) {
    if (!(flags & FOF_NOCONFIRMATION)) ++fileOperationWindows_;  // asked whether to replace it
    // Once allowed to replace, the shell replaces read-only files too.
    fs::permissions(to, fs::perms::owner_write, fs::perm_options::add, error);
  }
  if (!fs::copy_file(from, to, fs::copy_options::overwrite_existing, error)) return kAccessDenied;
  SetHostAttributes(to, CopiedAttributes(from));
  ++filesCopied_;
  return 0;
}

// Files held open by handle, their owners and their links.

namespace {

// Rights that sharing governs: reading (and executing), writing, deleting (and renaming).
constexpr DWORD kReading = GENERIC_READ | 0x0001 /* FILE_READ_DATA */ | 0x0020 /* FILE_EXECUTE */;
constexpr DWORD kWriting =
    0x40000000 /* GENERIC_WRITE */ | 0x0002 /* FILE_WRITE_DATA */ | 0x0004 /* FILE_APPEND_DATA */;
constexpr DWORD kFileNotFound = 2;
constexpr DWORD kDenied = 5;

// The security identifiers of the world's owners, as Windows lays them out.
SID6 SidOf(SimOwner owner) {
  switch (owner) {
    case SimOwner::kAdministrators:
      return {1, 2, {{0, 0, 0, 0, 0, 5}}, {32, 544}};
    case SimOwner::kSystem:
      return {1, 1, {{0, 0, 0, 0, 0, 5}}, {18}};
    case SimOwner::kTrustedInstaller:
      return {1,
              6,
              {{0, 0, 0, 0, 0, 5}},
              {80, 956008885, 3418522649, 1831038044, 1853292631, 2271478464}};
    case SimOwner::kUser:
      break;
  }
  // A local user: S-1-5-21-1004336348-1177238915-682003330-1001.
  return {1, 5, {{0, 0, 0, 0, 0, 5}}, {21, 1004336348, 1177238915, 682003330, 1001}};
}

// The root of a path ("C:\"), kept whole; anything else loses its trailing backslashes.
std::u16string PathItself(LPCWSTR path) {
  std::u16string text(path);
  while (text.size() > 3 && text.back() == u'\\') text.pop_back();
  return text;
}

}  // namespace

void SimulatedWindows::SetOwner(const std::u16string& path, SimOwner owner) {
  owners_[FoldCase(PathItself(path.c_str()))] = owner;
}

void SimulatedWindows::AddJunction(const std::u16string& path, SimOwner owner) {
  const std::u16string folded = FoldCase(PathItself(path.c_str()));
  junctions_[folded] = owner;
  owners_[folded] = owner;
}

bool SimulatedWindows::IsFolderOnTheWay(const std::u16string& path) const {
  std::u16string folded = FoldCase(PathItself(path.c_str()));
  if (folded.empty()) return false;
  // A server ("\\server") is no folder: only its shares are.
  if (folded.size() > 2 && folded.compare(0, 2, u"\\\\") == 0 &&
      folded.find(u'\\', 2) >= folded.size() - 1) {
    return false;
  }
  if (folded.back() != u'\\') folded += u'\\';
  const auto below = [&](const std::u16string& other) {
    return other.size() > folded.size() && other.compare(0, folded.size(), folded) == 0;
  };
  for (const HostFolder& folder : hostFolders_) {
    if (below(folder.foldedPath)) return true;
  }
  for (const auto& [file, entry] : files_) {
    if (below(file)) return true;
  }
  return false;
}

bool SimulatedWindows::Exists(const std::u16string& path, bool itself, bool* folder) const {
  const fs::path host = HostPathOf(path);
  std::error_code error;
  if (!host.empty()) {
    const fs::file_status status =
        itself ? fs::symlink_status(host, error) : fs::status(host, error);
    if (!fs::exists(status)) return false;
    *folder = fs::is_directory(fs::status(host, error));
    return true;
  }
  if (const File* file = FindFile(path)) {
    *folder = file->folder;
    return true;
  }
  *folder = true;
  return junctions_.count(FoldCase(path)) > 0 || IsFolderOnTheWay(path);
}

bool SimulatedWindows::SharingAllows(const std::u16string& foldedPath, DWORD access,
                                     DWORD share) const {
  for (const auto& [value, handle] : handles_) {
    if (handle.kind != Handle::Kind::kFile || FoldCase(handle.path) != foldedPath) continue;
    const auto refuses = [](DWORD rights, DWORD sharing) {
      return ((rights & kReading) && !(sharing & FILE_SHARE_READ)) ||
             ((rights & kWriting) && !(sharing & FILE_SHARE_WRITE)) ||
             ((rights & DELETE) && !(sharing & FILE_SHARE_DELETE));
    };
    if (refuses(access, handle.share) || refuses(handle.access, share)) return false;
  }
  return true;
}

HANDLE SimulatedWindows::CreateFileW(LPCWSTR path, DWORD access, DWORD share, SECURITY_ATTRIBUTES*,
                                     DWORD disposition, DWORD flagsAndAttributes, HANDLE) {
  const bool fails = Record("CreateFileW");
  const std::u16string text = PathItself(path);
  fileOpens_.push_back({text, access, share, flagsAndAttributes, false});
  if (fails) return INVALID_HANDLE_VALUE;
  bool folder = false;
  if (disposition != OPEN_EXISTING ||
      !Exists(text, (flagsAndAttributes & FILE_FLAG_OPEN_REPARSE_POINT) != 0, &folder)) {
    lastError_ = kFileNotFound;
    return INVALID_HANDLE_VALUE;
  }
  if (folder && !(flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS)) {
    lastError_ = kDenied;
    return INVALID_HANDLE_VALUE;
  }
  if (!SharingAllows(FoldCase(text), access, share)) {
    lastError_ = static_cast<DWORD>(kSharingViolation);
    return INVALID_HANDLE_VALUE;
  }
  Handle file = {Handle::Kind::kFile, 0, {}, 0, access};
  file.path = text;
  file.share = share;
  file.flags = flagsAndAttributes;
  fileOpens_.back().opened = true;
  return NewHandle(std::move(file));
}

BOOL SimulatedWindows::GetFileInformationByHandle(HANDLE file,
                                                  BY_HANDLE_FILE_INFORMATION* information) {
  if (Record("GetFileInformationByHandle")) return FALSE;
  const Handle* handle = FindHandle(file, Handle::Kind::kFile);
  if (handle == nullptr) return FALSE;
  *information = {};
  information->nNumberOfLinks = 1;
  const bool itself = (handle->flags & FILE_FLAG_OPEN_REPARSE_POINT) != 0;
  const fs::path host = HostPathOf(handle->path);
  std::error_code error;
  if (host.empty()) {
    bool folder = false;
    Exists(handle->path, itself, &folder);
    information->dwFileAttributes = folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    return TRUE;
  }
  if (itself && fs::is_symlink(fs::symlink_status(host, error))) {
    information->dwFileAttributes = HostAttributes(host);
    return TRUE;
  }
  information->dwFileAttributes = HostAttributes(fs::canonical(host, error));
  const std::uintmax_t links = fs::hard_link_count(host, error);
  if (error) return FALSE;
  information->nNumberOfLinks = static_cast<DWORD>(links);
  return TRUE;
}

DWORD SimulatedWindows::GetSecurityInfo(HANDLE handle, SE_OBJECT_TYPE type,
                                        SECURITY_INFORMATION information, PSID* owner, PSID* group,
                                        PACL* dacl, PACL* sacl, PSECURITY_DESCRIPTOR* descriptor) {
  if (owner != nullptr) *owner = nullptr;
  if (group != nullptr) *group = nullptr;
  if (dacl != nullptr) *dacl = nullptr;
  if (sacl != nullptr) *sacl = nullptr;
  if (descriptor != nullptr) *descriptor = nullptr;
  if (Record("GetSecurityInfo")) return kDenied;
  if (information != OWNER_SECURITY_INFORMATION || owner == nullptr || descriptor == nullptr) {
    return kDenied;
  }
  SimOwner itsOwner = SimOwner::kUser;
  const Handle* file = FindHandle(handle, Handle::Kind::kFile);
  const Handle* mutex = FindHandle(handle, Handle::Kind::kMutex);
  if (file != nullptr && type == SE_FILE_OBJECT && (file->access & READ_CONTROL)) {
    const auto found = owners_.find(FoldCase(file->path));
    if (found != owners_.end()) itsOwner = found->second;
  } else if (mutex != nullptr && type == SE_KERNEL_OBJECT) {
    // A mutex is opened with every right it grants, reading its owner among them.
    itsOwner = mutexes_.at(mutex->path).owner;
  } else {
    return kDenied;
  }
  auto sid = std::make_unique<SID6>(SidOf(itsOwner));
  *owner = sid.get();
  *descriptor = sid.get();
  descriptors_[reinterpret_cast<std::uintptr_t>(sid.get())] = std::move(sid);
  return ERROR_SUCCESS;
}

BOOL SimulatedWindows::EqualSid(PSID first, PSID second) {
  if (Record("EqualSid")) return FALSE;
  const auto* a = static_cast<const SID6*>(first);
  const auto* b = static_cast<const SID6*>(second);
  if (a->Revision != b->Revision || a->SubAuthorityCount != b->SubAuthorityCount ||
      std::memcmp(a->IdentifierAuthority.Value, b->IdentifierAuthority.Value, 6) != 0) {
    return FALSE;
  }
  for (int part = 0; part < a->SubAuthorityCount; ++part) {
    if (a->SubAuthority[part] != b->SubAuthority[part]) return FALSE;
  }
  return TRUE;
}

HLOCAL SimulatedWindows::LocalFree(HLOCAL memory) {
  // Blocks of memory are freed without a record, as they were given (LocalAlloc).
  if (memory == nullptr || FreeMemoryBlock(memory)) return nullptr;
  // A failing free still lets go of the memory, as CloseHandle does here.
  const bool fails = Record("LocalFree");
  const bool freed = descriptors_.erase(reinterpret_cast<std::uintptr_t>(memory)) == 1 ||
                     textDescriptors_.erase(reinterpret_cast<std::uintptr_t>(memory)) == 1;
  return freed && !fails ? nullptr : memory;
}
