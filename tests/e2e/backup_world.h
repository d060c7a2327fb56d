// The user's data and the backup folder of a scenario, on the host folders behind a run's Windows
// folders. The simulation and Wine lay them out and describe them with this same code, so that
// both are judged alike.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "tests/e2e/scenario.h"

// The host folders of one run.
struct BackupFolders {
  std::filesystem::path data;     // the data folder
  std::filesystem::path temp;     // the temporary folder, as the run names it
  std::filesystem::path outside;  // where a planted link leads
  // "ZelquorBackup" in the temporary folder.
  std::filesystem::path Backup() const { return temp / "ZelquorBackup"; }
};

// An entry of a folder tree: what it is, and a file's size, content hash and the attributes
// read-only and hidden.
struct EntryFacts {
  enum class Kind { kFile, kFolder, kLink };
  Kind kind;
  std::uint64_t size;
  std::uint64_t hash;
  win::DWORD attributes;
  bool operator==(const EntryFacts& other) const {
    return kind == other.kind && size == other.size && hash == other.hash &&
           attributes == other.attributes;
  }
};

// A folder tree by relative path ("\"-separated, a folder's ending in "\"; the folder itself is
// "").
using TreeFacts = std::map<std::u16string, EntryFacts>;

// Links are listed, not followed, unless `followLinks` asks to see what they lead to, as a program
// that reads the files does.
TreeFacts Survey(const std::filesystem::path& folder, bool followLinks = false);

// The trees as the run found them.
struct BackupWorldBefore {
  TreeFacts data;
  TreeFacts earlier;
  TreeFacts outside;
  TreeFacts saved;  // what a product that saves as it exits will have written, whole
};

// Lays out the scenario's data, its earlier backup and its planted links: in the backup folder, on
// the way to it (the temporary folder, or "Above" over it, made a link to the folder outside), and
// a second name in the folder outside for a file of the earlier backup.
BackupWorldBefore LayOutBackupWorld(const Scenario& scenario, const BackupFolders& folders);

// Fills the outcome's backup lines and the changes in the data folder and outside. A file that
// holds, whole, what a product saved as it exited is "saved" among the changes and ": saved" in
// the backup.
void DescribeBackupWorld(const BackupFolders& folders, const BackupWorldBefore& before,
                         Outcome* outcome);

// What the stand-in installer checks as it starts: every file of the data folder has a copy with
// the same bytes at the same place in the backup folder.
bool BackupHoldsTheData(const BackupFolders& folders);
