#include "extract/install_journal.h"

#include <algorithm>
#include <unordered_set>

#include "extract/decimal_text.h"
#include "extract/extract_archive.h"
#include "platform/archive_file.h"
#include "platform/files.h"

namespace {

constexpr uint32_t kHiddenAttribute = 0x2;

bool ReadWhole(const std::string& path, std::string& text) {
  ArchiveFile file;
  if (!file.Open(path)) return false;
  text.resize(static_cast<size_t>(file.Size()));
  size_t got = 0;
  return text.empty() || (file.ReadAt(0, &text[0], text.size(), got) && got == text.size());
}

// The fields of one line: its kind, then what the tabs separate.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
    fields.push_back(line.substr(start, tab - start));
  }
  fields.push_back(line.substr(start));
  return fields;
}

}  // namespace

// Backups go kPerShard to a folder of their own: under Wine, a name not yet
// in a folder is looked for in every name of it, without regard to case,
// and one folder of thousands of backups made each move cost the more the
// more there were (3,064 replaced files took seconds longer).
std::string InstallJournal::BackupName(size_t serial) {
  return DecimalText(serial / kPerShard) + '\\' + DecimalText(serial % kPerShard);
}

std::string InstallJournal::BackupPath(size_t serial) const { return folder_ + BackupName(serial); }

namespace {

// The folder of each backup, newest first, each once.
void RemoveShards(const std::vector<std::string>& backups) {
  std::string last;
  for (auto backup = backups.rbegin(); backup != backups.rend(); ++backup) {
    const std::string shard = backup->substr(0, backup->rfind('\\') + 1);
    if (shard != last) RemoveEmptyFolder(shard);
    last = shard;
  }
}

}  // namespace

void InstallJournal::Write(char kind, const std::string& field, const std::string& path) {
  if (!open_) return;
  std::string line(1, kind);
  if (!field.empty()) line += '\t' + field;
  if (!path.empty()) line += '\t' + path;
  line += '\n';
  journal_.Write(line.data(), line.size());
}

bool InstallJournal::Begin(const std::string& destination,
                           const std::vector<std::string>& madeLevels) {
  folder_ = EntryTarget(destination, kBackupFolderName) + '\\';
  for (const std::string& level : madeLevels) changes_.push_back(Change{'O', level, {}, {}});
  if (!CreateFolder(folder_)) return false;
  SetHiddenAttribute(folder_);
  if (!journal_.Create(folder_ + kJournalName, kHiddenAttribute)) {
    RemoveEmptyFolder(folder_);
    return false;
  }
  open_ = true;
  for (const std::string& level : madeLevels) Write('O', {}, level);
  return true;
}

void InstallJournal::FolderMade(const std::string& path) {
  changes_.push_back(Change{'D', path, {}, {}});
  Write('D', {}, path);
}

void InstallJournal::FileMade(const std::string& path) {
  changes_.push_back(Change{'F', path, {}, {}});
  Write('F', {}, path);
}

void InstallJournal::TakeOpenTargets(std::vector<OpenTarget> targets) {
  for (OpenTarget& open : targets) openTargets_[open.target] = std::move(open.file);
}

void InstallJournal::MoveAsideInAdvance(std::vector<OpenTarget> targets,
                                        const std::function<bool()>& stop) {
  std::vector<std::string> order;
  order.reserve(targets.size());
  for (const OpenTarget& open : targets) order.push_back(open.target);
  TakeOpenTargets(std::move(targets));
  for (const std::string& path : order) {
    if (stop() || !MoveAside(path)) return;
  }
}

bool InstallJournal::HasOpenTarget(const std::string& path) const {
  return openTargets_.count(path) != 0;
}

bool InstallJournal::MoveAside(const std::string& path) {
  if (!open_) return false;
  ReplacedFile file;
  // A file another program holds, or runs, could be renamed but not put
  // back for certain, nor its backup removed: it is not replaced at all.
  const auto handedOver = openTargets_.find(path);
  if (handedOver != openTargets_.end()) {
    file = std::move(handedOver->second);
    openTargets_.erase(handedOver);
  } else if (file.Open(path) != FileFailure::kNone) {
    return false;
  }
  const size_t serial = backups_;
  const std::string backup = BackupPath(serial);
  if (serial % kPerShard == 0) CreateFolder(backup.substr(0, backup.rfind('\\') + 1));
  // Written first: a journal that names a backup not yet made is harmless,
  // a backup the journal does not name would be lost.
  Write('B', BackupName(serial), path);
  if (!file.MoveTo(backup)) return false;
  ++backups_;
  changes_.push_back(Change{'B', path, backup, std::move(file)});
  return true;
}

// Newest first. A backup goes back only where it exists, over the file the
// extraction put at its name, and through the handle that moved it when
// this process did: one rename, where deleting that file first and opening
// the backup again would cost three more requests under Wine, and two
// searches of the folder for a name no longer there. Should the system
// refuse, the file goes first after all. Levels of the destination go only
// once the backup folder inside it has gone.
bool InstallJournal::Undo(const std::string& backupFolder, std::vector<Change>& changes,
                          std::vector<std::string>& unrestored) {
  std::vector<Change> kept;
  std::vector<std::string> backups;
  std::unordered_set<std::string> restoredOver;  // paths a backup will take back
  for (const Change& change : changes) {
    if (change.kind != 'B') continue;
    backups.push_back(change.backup);
    if (change.file.IsOpen() || PathExists(change.backup)) restoredOver.insert(change.path);
  }
  for (auto change = changes.rbegin(); change != changes.rend(); ++change) {
    switch (change->kind) {
      case 'F':
        if (restoredOver.count(change->path) == 0) DeleteAnyFile(change->path);
        break;
      case 'D':
        RemoveEmptyFolder(change->path);
        break;
      case 'B': {
        const bool back = change->file.IsOpen() && change->file.MoveOver(change->path);
        change->file.Close();
        if (back || !PathExists(change->backup)) break;
        if (MoveOverName(change->backup, change->path)) break;
        if (PathExists(change->path)) DeleteAnyFile(change->path);
        if (!MoveToName(change->backup, change->path)) {
          unrestored.push_back(change->path);
          kept.push_back(std::move(*change));
        }
        break;
      }
      default:
        break;
    }
  }
  if (!kept.empty()) {
    // What stays is what a later recovery must still put back.
    OutputFile journal;
    if (journal.Create(backupFolder + kJournalName, kHiddenAttribute)) {
      for (const Change& change : kept) {
        const std::string name = change.backup.substr(backupFolder.size());
        const std::string line = "B\t" + name + "\t" + change.path + "\n";
        journal.Write(line.data(), line.size());
      }
    }
    changes = std::move(kept);
    return false;
  }
  RemoveShards(backups);
  DeleteAnyFile(backupFolder + kJournalName);
  RemoveEmptyFolder(backupFolder);
  for (auto change = changes.rbegin(); change != changes.rend(); ++change) {
    if (change->kind == 'O') RemoveEmptyFolder(change->path);
  }
  changes.clear();
  return true;
}

bool InstallJournal::RollBack(std::vector<std::string>& unrestored) {
  openTargets_.clear();
  journal_.Close();
  open_ = false;
  if (folder_.empty()) return true;
  return Undo(folder_, changes_, unrestored);
}

void InstallJournal::Commit() {
  openTargets_.clear();
  Write('C', {}, {});
  journal_.Close();
  open_ = false;
}

void InstallJournal::RemoveBackups() {
  // Newest first, so that an end meanwhile leaves the oldest: the journal
  // still names them, and says they only go.
  std::vector<std::string> backups;
  for (auto change = changes_.rbegin(); change != changes_.rend(); ++change) {
    if (change->kind != 'B') continue;
    change->file.Close();
    DeleteAnyFile(change->backup);
    backups.push_back(change->backup);
  }
  std::reverse(backups.begin(), backups.end());
  RemoveShards(backups);
  if (folder_.empty()) return;
  DeleteAnyFile(folder_ + kJournalName);
  RemoveEmptyFolder(folder_);
  changes_.clear();
}

bool InstallJournal::Interrupted(const std::string& destination) {
  return PathExists(EntryTarget(destination, kBackupFolderName) + '\\');
}

bool InstallJournal::RecoverInterrupted(const std::string& destination,
                                        std::vector<std::string>& unrestored) {
  const std::string folder = EntryTarget(destination, kBackupFolderName) + '\\';
  std::string text;
  if (!ReadWhole(folder + kJournalName, text)) {
    // Ended before its journal began, or after it was gone: nothing to undo.
    RemoveEmptyFolder(folder);
    return true;
  }
  std::vector<Change> changes;
  bool completed = false;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::vector<std::string> fields = Fields(text.substr(start, end - start));
    const std::string& kind = fields[0];
    if (kind == "C") {
      completed = true;
    } else if ((kind == "O" || kind == "D" || kind == "F") && fields.size() == 2) {
      changes.push_back(Change{kind[0], fields[1], {}, {}});
    } else if (kind == "B" && fields.size() == 3) {
      changes.push_back(Change{'B', fields[2], folder + fields[1], {}});
    }
  }
  if (completed) {
    std::vector<std::string> backups;
    for (const Change& change : changes) {
      if (change.kind == 'B') backups.push_back(change.backup);
    }
    for (auto backup = backups.rbegin(); backup != backups.rend(); ++backup) DeleteAnyFile(*backup);
    RemoveShards(backups);
    DeleteAnyFile(folder + kJournalName);
    RemoveEmptyFolder(folder);
    return true;
  }
  return Undo(folder, changes, unrestored);
}
