#include "tests/e2e/backup_world.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "tests/e2e/standins/saved_settings.h"
#include "tests/fake/host_attributes.h"
#include "tests/fake/test_text.h"

namespace fs = std::filesystem;
using Kind = EntryFacts::Kind;

namespace {

constexpr std::size_t kBlock = 1 << 20;

fs::path HostRelative(std::u16string path) {
  std::replace(path.begin(), path.end(), u'\\', u'/');
  return fs::path(path);
}

std::u16string WindowsRelative(const fs::path& path) {
  std::u16string text = path.generic_u16string();
  std::replace(text.begin(), text.end(), u'/', u'\\');
  return text;
}

// A 64-bit mix of the bytes, a word at a time: any changed byte changes it.
std::uint64_t ContentHash(std::istream& bytes) {
  std::vector<char> block(kBlock);
  std::uint64_t hash = 0xcbf29ce484222325;
  while (bytes.read(block.data(), block.size()) || bytes.gcount() > 0) {
    const std::size_t count = static_cast<std::size_t>(bytes.gcount());
    std::size_t at = 0;
    for (; at + 8 <= count; at += 8) {
      std::uint64_t word;
      std::memcpy(&word, block.data() + at, 8);
      hash = (hash ^ word) * 0x100000001b3;
    }
    for (; at < count; ++at) hash = (hash ^ static_cast<unsigned char>(block[at])) * 0x100000001b3;
  }
  return hash;
}

std::uint64_t ContentHash(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return ContentHash(file);
}

// The settings a product that saves as it exits writes into the data folder.
TreeFacts SavedAsTheProductExits(const Scenario& scenario) {
  TreeFacts saved;
  for (const RunningProgram& running : scenario.running) {
    if (running.onClose != CloseAnswer::kSaves) continue;
    std::istringstream bytes(SavedSettings(kSavedSettingsSize));
    saved[kSavedSettingsFile] = {Kind::kFile, kSavedSettingsSize, ContentHash(bytes), 0};
  }
  return saved;
}

// Pseudo-random bytes that differ from place to place, so that a misplaced block shows.
void WriteGenerated(const fs::path& path, std::uint64_t size, std::uint64_t seed) {
  std::ofstream file(path, std::ios::binary);
  std::vector<char> block(kBlock);
  std::uint64_t state = seed | 1;
  for (std::uint64_t written = 0; written < size;) {
    for (std::size_t at = 0; at < block.size(); at += 8) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      std::memcpy(block.data() + at, &state, 8);
    }
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - written));
    file.write(block.data(), static_cast<std::streamsize>(count));
    written += count;
  }
}

void LayOut(const std::vector<DataEntry>& entries, const fs::path& folder) {
  fs::create_directories(folder);
  for (const DataEntry& entry : entries) {
    const fs::path path = folder / HostRelative(entry.path);
    if (!entry.path.empty() && entry.path.back() == u'\\') {
      fs::create_directories(path);
      continue;
    }
    fs::create_directories(path.parent_path());
    if (entry.size > 0) {
      WriteGenerated(path, entry.size, std::hash<std::u16string>()(entry.path));
    } else {
      std::ofstream(path, std::ios::binary) << entry.text;
    }
    if (entry.attributes != 0) SetHostAttributes(path, entry.attributes);
  }
}

EntryFacts FactsOf(const fs::path& path, bool followLinks) {
  const fs::file_status status = followLinks ? fs::status(path) : fs::symlink_status(path);
  if (fs::is_symlink(status)) return {Kind::kLink, 0, 0, 0};
  if (fs::is_directory(status)) return {Kind::kFolder, 0, 0, 0};
  const win::DWORD attributes =
      HostAttributes(path) & (win::FILE_ATTRIBUTE_READONLY | win::FILE_ATTRIBUTE_HIDDEN);
  return {Kind::kFile, fs::file_size(path), ContentHash(path), attributes};
}

bool SameFile(const TreeFacts& tree, const std::u16string& path, const EntryFacts& facts);

// What changed from `before` to `after`; a file that now holds what the product saved as it
// exited (`saved`), whole, is "saved".
std::vector<std::u16string> Changes(const TreeFacts& before, const TreeFacts& after,
                                    const TreeFacts& saved = {}) {
  std::vector<std::u16string> changes;
  for (const auto& [path, facts] : before) {
    const auto now = after.find(path);
    if (now == after.end()) {
      changes.push_back(u"gone: " + path);
    } else if (SameFile(saved, path, now->second)) {
      changes.push_back(u"saved: " + path);
    } else if (!(now->second == facts)) {
      changes.push_back(u"changed: " + path);
    }
  }
  for (const auto& [path, facts] : after) {
    if (before.count(path) == 0) changes.push_back(u"new: " + path);
  }
  return changes;
}

bool SameFile(const TreeFacts& tree, const std::u16string& path, const EntryFacts& facts) {
  const auto found = tree.find(path);
  return found != tree.end() && found->second.kind == Kind::kFile &&
         found->second.size == facts.size && found->second.hash == facts.hash;
}

std::u16string BackupLine(const std::u16string& path, const EntryFacts& facts,
                          const BackupWorldBefore& before) {
  if (facts.kind == Kind::kLink) {
    return u"ZelquorBackup" + (path.empty() ? u"" : u"\\" + path) + u": link";
  }
  std::u16string line = u"ZelquorBackup\\" + path;
  if (facts.kind == Kind::kFolder) return line;
  if (SameFile(before.data, path, facts)) {
    line += u": copy";
  } else if (SameFile(before.saved, path, facts)) {
    line += u": saved";
  } else if (SameFile(before.earlier, path, facts)) {
    line += u": earlier";
  } else {
    line += u": other";
  }
  if (facts.attributes & win::FILE_ATTRIBUTE_READONLY) line += u", read-only";
  if (facts.attributes & win::FILE_ATTRIBUTE_HIDDEN) line += u", hidden";
  return line;
}

}  // namespace

TreeFacts Survey(const fs::path& folder, bool followLinks) {
  TreeFacts tree;
  std::error_code error;
  if (!fs::exists(followLinks ? fs::status(folder, error) : fs::symlink_status(folder, error))) {
    return tree;
  }
  tree[u""] = FactsOf(folder, followLinks);
  if (tree[u""].kind != Kind::kFolder) return tree;
  const auto options =
      followLinks ? fs::directory_options::follow_directory_symlink : fs::directory_options::none;
  for (auto entry = fs::recursive_directory_iterator(folder, options); entry != fs::end(entry);
       ++entry) {
    const EntryFacts facts = FactsOf(entry->path(), followLinks);
    std::u16string path = WindowsRelative(entry->path().lexically_relative(folder));
    if (facts.kind == Kind::kFolder) path += u"\\";
    tree[path] = facts;
  }
  return tree;
}

BackupWorldBefore LayOutBackupWorld(const Scenario& scenario, const BackupFolders& folders) {
  if (!scenario.data.empty()) LayOut(scenario.data, folders.data);
  switch (scenario.tempLink) {
    case TempLink::kNone:
      break;
    case TempLink::kTempFolder:
      LayOut({{u"keep.txt", "protected"}}, folders.outside);
      fs::remove_all(folders.temp);
      fs::create_directory_symlink(folders.outside, folders.temp);
      break;
    case TempLink::kFolderAbove:
      LayOut({{u"keep.txt", "protected"}, {u"Temp\\"}}, folders.outside);
      fs::create_directories(folders.temp.parent_path().parent_path());
      fs::create_directory_symlink(folders.outside, folders.temp.parent_path());
      break;
  }
  fs::create_directories(folders.temp);
  const fs::path backup = folders.Backup();
  if (!scenario.earlierBackup.empty()) LayOut(scenario.earlierBackup, backup);
  if (!scenario.backupLink.empty()) {
    LayOut({{u"keep.txt", "protected"}}, folders.outside);
    const fs::path link = folders.temp / HostRelative(scenario.backupLink);
    fs::create_directories(link.parent_path());
    fs::create_directory_symlink(folders.outside, link);
  }
  if (!scenario.secondNameOutside.empty()) {
    fs::create_directories(folders.outside);
    fs::create_hard_link(backup / HostRelative(scenario.secondNameOutside),
                         folders.outside / "second name");
  }
  return {Survey(folders.data), Survey(backup), Survey(folders.outside),
          SavedAsTheProductExits(scenario)};
}

void DescribeBackupWorld(const BackupFolders& folders, const BackupWorldBefore& before,
                         Outcome* outcome) {
  for (const auto& [path, facts] : Survey(folders.Backup())) {
    outcome->backup.push_back(BackupLine(path, facts, before));
  }
  std::sort(outcome->backup.begin(), outcome->backup.end());
  outcome->dataChanges = Changes(before.data, Survey(folders.data), before.saved);
  outcome->outsideChanges = Changes(before.outside, Survey(folders.outside));
}

bool BackupHoldsTheData(const BackupFolders& folders) {
  const TreeFacts backup = Survey(folders.Backup(), true);
  for (const auto& [path, facts] : Survey(folders.data)) {
    if (facts.kind == Kind::kFile && !SameFile(backup, path, facts)) return false;
  }
  return true;
}
