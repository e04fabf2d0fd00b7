#include "extract/install_journal.h"

#include <algorithm>
#include <unordered_set>

#include "extract/decimal_text.h"
#include "extract/extract_archive.h"
#include "platform/archive_file.h"
#include "platform/file_probes.h"
#include "platform/files.h"
#include "platform/name_key.h"
#include "platform/sync.h"

namespace {

constexpr uint32_t kHiddenAttribute = 0x2;
// The journal as rewritten after an undo that left something, before it
// takes the journal's name in one rename.
constexpr const char* kNewJournalName = "journal.new";
// A scanner, an indexer or a sync client often opens a file just after it
// changed, without delete sharing, for up to a second or so: what must go
// is tried again for that long before it is named as staying.
constexpr int kRetryRounds = 10;
constexpr unsigned kRetryPauseMs = 100;

bool ReadWhole(const std::string& path, std::string& text) {
  ArchiveFile file;
  if (!file.Open(path)) return false;
  text.resize(static_cast<size_t>(file.Size()));
  size_t got = 0;
  return text.empty() || (file.ReadAt(0, &text[0], text.size(), got) && got == text.size());
}

// Something is at path, a link to nothing included.
bool Exists(const std::string& path) { return PathExists(path) || IsReparsePoint(path); }

// Calls remove on each path, then again for a while on those still there;
// those that stay are left in paths.
void RemoveWithRetries(std::vector<std::string>& paths, bool (*remove)(const std::string&)) {
  for (int round = 0;; ++round) {
    std::vector<std::string> stayed;
    for (const std::string& path : paths) {
      if (!remove(path) && Exists(path)) stayed.push_back(path);
    }
    paths = std::move(stayed);
    if (paths.empty() || round == kRetryRounds) return;
    PauseMilliseconds(kRetryPauseMs);
  }
}

bool DeleteFolder(const std::string& path) { return RemoveEmptyFolder(path); }

// Writes lines as the whole journal: to a file of its own first, which then
// takes the journal's name, so that an end in between leaves the old one.
// A program that looks at each file it sees changed (a scanner, an
// indexer) may hold the old journal for a moment: the rename is tried
// again for a while. False when the journal still says what it said.
bool WriteJournal(const std::string& folder, const std::vector<RecordLine>& lines) {
  std::string text;
  for (const RecordLine& line : lines) text += FormatRecordLine(line);
  OutputFile journal;
  const std::string fresh = folder + kNewJournalName;
  const std::string named = folder + kJournalName;
  if (journal.Create(fresh, kHiddenAttribute) && journal.Write(text.data(), text.size()) &&
      journal.Flush() && journal.Close()) {
    for (int round = 0;; ++round) {
      if (MoveOverName(fresh, named)) return true;
      if (round == kRetryRounds) break;
      PauseMilliseconds(kRetryPauseMs);
    }
  }
  journal.Close();
  DeleteAnyFile(fresh);
  if (!journal.Create(named, kHiddenAttribute)) return false;
  return journal.Write(text.data(), text.size()) && journal.Flush() && journal.Close();
}

// The shard folders of the backup folder, each removed where empty.
void RemoveEmptyShards(const std::string& folder) {
  std::vector<FolderName> names;
  ListFolderNames(folder, names);
  size_t shard = 0;
  for (const FolderName& name : names) {
    if (name.isFolder && IsDecimalName(name.name, shard)) RemoveEmptyFolder(folder + name.name);
  }
}

// The backups that the backup folder still lists, by their names. A file
// deleted while another program holds it with delete sharing keeps its
// name (and its shard folder) until that program lets go, and Windows may
// answer for it as if nothing were there; its listing still shows it.
// hasShards: whether any shard folder is left, empty or not.
std::vector<std::string> ListedBackups(const std::string& folder, bool& hasShards) {
  std::vector<std::string> backups;
  std::vector<FolderName> names;
  ListFolderNames(folder, names);
  hasShards = false;
  size_t shard = 0;
  for (const FolderName& name : names) {
    if (!name.isFolder || !IsDecimalName(name.name, shard)) continue;
    hasShards = true;
    std::vector<FolderName> slots;
    ListFolderNames(folder + name.name + '\\', slots);
    size_t slot = 0;
    for (const FolderName& item : slots) {
      if (!item.isFolder && IsDecimalName(item.name, slot) && slot < kBackupsPerShard) {
        backups.push_back(BackupName(shard * kBackupsPerShard + slot));
      }
    }
  }
  return backups;
}

}  // namespace

InstallJournal::Places InstallJournal::PlacesOf(const std::string& destination) {
  Places places;
  places.destination = EntryTarget(destination, "");
  places.folder = places.destination + kBackupFolderName + '\\';
  return places;
}

bool InstallJournal::ReadRecord(const Places& places, std::vector<RecordLine>& lines) {
  std::string text;
  return ReadWhole(places.folder + kJournalName, text) && ParseRecord(text, lines);
}

InstallJournal::Found InstallJournal::Inspect(const std::string& destination) {
  std::vector<RecordLine> lines;
  return InspectRecord(PlacesOf(destination), lines);
}

InstallJournal::Found InstallJournal::InspectRecord(const Places& places,
                                                    std::vector<RecordLine>& lines) {
  const std::string bare = places.folder.substr(0, places.folder.size() - 1);
  if (IsReparsePoint(bare)) return Found::kUntrusted;
  if (!PathExists(bare)) return Found::kNothing;
  std::vector<FolderName> names;
  if (!ListFolderNames(places.folder, names)) return Found::kUntrusted;  // a file of that name
  const bool hasJournal = std::any_of(names.begin(), names.end(), [](const FolderName& name) {
    return name.name == kJournalName && !name.isFolder;
  });
  if (!hasJournal) return names.empty() ? Found::kRecord : Found::kUntrusted;
  if (!ReadRecord(places, lines)) return Found::kUntrusted;
  std::unordered_set<size_t> named;
  size_t serial = 0;
  for (const RecordLine& line : lines) {
    if (!line.backup.empty() && ParseBackupName(line.backup, serial)) named.insert(serial);
  }
  // Every name in the folder is the journal's or a backup the journal names.
  for (const FolderName& name : names) {
    if (name.name == kJournalName || name.name == kNewJournalName) {
      if (name.isFolder) return Found::kUntrusted;
      continue;
    }
    size_t shard = 0;
    const std::string shardFolder = places.folder + name.name + '\\';
    std::vector<FolderName> slots;
    if (!name.isFolder || !IsDecimalName(name.name, shard) ||
        IsReparsePoint(places.folder + name.name) || !ListFolderNames(shardFolder, slots)) {
      return Found::kUntrusted;
    }
    for (const FolderName& slot : slots) {
      size_t index = 0;
      if (slot.isFolder || !IsDecimalName(slot.name, index) || index >= kBackupsPerShard ||
          named.count(shard * kBackupsPerShard + index) == 0) {
        return Found::kUntrusted;
      }
    }
  }
  // No level of a path the journal names is a link elsewhere.
  std::unordered_set<std::string> checked;
  for (const RecordLine& line : lines) {
    if (line.path.empty()) continue;
    for (const std::string& level : RecordPathLevels(line.path)) {
      if (checked.insert(level).second && IsReparsePoint(places.destination + level)) {
        return Found::kUntrusted;
      }
    }
  }
  return Found::kRecord;
}

InstallJournal::Found InstallJournal::RecoverInterrupted(const std::string& destination,
                                                         std::vector<std::string>& unrestored) {
  // What is acted on is what was checked: the journal is read once.
  const Places places = PlacesOf(destination);
  std::vector<RecordLine> lines;
  const Found found = InspectRecord(places, lines);
  if (found != Found::kRecord) return found;
  if (lines.empty() && !PathExists(places.folder + kJournalName)) {
    // Ended before its journal began: an empty folder.
    RemoveEmptyFolder(places.folder);
    return found;
  }
  const bool completed = !lines.empty() && lines.back().kind == 'C';
  size_t madeLevels = 0;
  std::vector<Change> changes;
  for (const RecordLine& line : lines) {
    if (line.kind == 'O') madeLevels = line.levels;
    if (line.kind == 'O' || line.kind == 'C') continue;
    // Once completed, a backup only goes.
    const char kind = completed && line.kind == 'B' ? 'R' : line.kind;
    changes.push_back(Change{kind, line.path, line.backup, {}, line.state});
  }
  if (completed) {
    RemoveAll(places, changes);
    return found;
  }
  // New files that stay now are the product's, of an installation that did
  // not complete: the one that follows writes over them.
  UndoLeft left;
  Undo(places, madeLevels, changes, left, false);
  unrestored.insert(unrestored.end(), left.unrestored.begin(), left.unrestored.end());
  return found;
}

// Through the handle that moved it while this process holds it, which
// shares nothing, so that no other program can open the backup meanwhile
// (a scanner that saw it arrive in the backup folder would); else by its
// path.
bool InstallJournal::PutBack(const Places& places, Change& change, bool over) {
  const std::string target = places.destination + change.path;
  if (change.file.IsOpen()) {
    if (!(over ? change.file.MoveOver(target) : change.file.MoveTo(target))) return false;
    change.file.Close();
    return true;
  }
  const std::string backup = places.folder + change.backup;
  return over ? MoveOverName(backup, target) : MoveToName(backup, target);
}

std::vector<InstallJournal::Change> InstallJournal::SetAsideHeld(
    const Places& places, size_t madeLevels, const std::vector<Change>& changes,
    const std::vector<size_t>& blocked) {
  size_t serial = 0;
  size_t next = 0;
  for (const Change& change : changes) {
    if (!change.backup.empty() && ParseBackupName(change.backup, serial)) {
      next = std::max(next, serial + 1);
    }
  }
  std::vector<Change> setAside;
  std::vector<std::string> targets;
  for (const size_t i : blocked) {
    const std::string target = places.destination + changes[i].path;
    if (!Exists(target)) continue;
    setAside.push_back(Change{'R', {}, BackupName(next++), {}, {}});
    targets.push_back(target);
  }
  if (setAside.empty()) return setAside;
  // Recorded before they are made, as every backup is.
  std::vector<RecordLine> lines;
  if (madeLevels > 0) lines.push_back(RecordLine{'O', {}, {}, madeLevels, {}});
  for (const Change& change : changes) lines.push_back(LineOf(change));
  for (const Change& change : setAside) lines.push_back(LineOf(change));
  if (!WriteJournal(places.folder, lines)) return {};
  for (size_t k = 0; k < setAside.size(); ++k) {
    ParseBackupName(setAside[k].backup, serial);
    CreateFolder(places.folder + DecimalText(serial / kBackupsPerShard) + '\\');
    const std::string aside = places.folder + setAside[k].backup;
    if (MoveToName(targets[k], aside)) DeleteAnyFile(aside);
  }
  return setAside;
}

// Newest first. A backup goes back only where it exists, over the file the
// extraction put at its name, and through the handle that moved it when
// this process did: one rename. Should the system refuse, the file goes
// first after all. Levels of the destination go only once the backup
// folder inside it has gone.
void InstallJournal::Undo(const Places& places, size_t madeLevels, std::vector<Change>& changes,
                          UndoLeft& left, bool keepStuckNew) {
  // A path with a backup holds the original once that backup is back: an
  // undo ended part-way and done again must not delete what it put back.
  std::unordered_set<std::string> restoredOver;      // paths a backup will take back
  std::unordered_map<std::string, size_t> newFiles;  // a made file's index by its path
  for (size_t i = 0; i < changes.size(); ++i) {
    if (changes[i].kind == 'F') newFiles[changes[i].path] = i;
    if (changes[i].kind == 'B') restoredOver.insert(changes[i].path);
  }
  // Whatever could not be undone at once, by its index in changes.
  std::vector<size_t> stuckFiles;
  std::vector<size_t> stuckFolders;
  std::vector<size_t> stuckBackups;
  std::vector<size_t> stuckRestores;
  std::vector<size_t> blocked;  // backups whose name a held new file takes
  std::vector<bool> keep(changes.size(), false);
  for (size_t i = changes.size(); i-- > 0;) {
    Change& change = changes[i];
    const std::string target = places.destination + change.path;
    const std::string backup = places.folder + change.backup;
    switch (change.kind) {
      case 'F':
        if (restoredOver.count(change.path) == 0 && !DeleteAnyFile(target) && Exists(target)) {
          stuckFiles.push_back(i);
        }
        break;
      case 'D':
        if (!RemoveEmptyFolder(target) && Exists(target)) stuckFolders.push_back(i);
        break;
      case 'R':
        if (!DeleteAnyFile(backup) && Exists(backup)) stuckBackups.push_back(i);
        break;
      case 'T':
        if (!GiveStateBack(places, change)) {
          left.unrestored.push_back(target);
          keep[i] = true;
        }
        break;
      case 'B':
        if (change.file.IsOpen() ? PutBack(places, change, true)
                                 : !Exists(backup) || PutBack(places, change, true)) {
          break;
        }
        // Another program holds the new file at its name.
        blocked.push_back(i);
        break;
      default:
        break;
    }
  }
  // A held file cannot be replaced, and deleted it keeps its name until
  // its holder lets go; renamed into the backup folder it frees the name
  // at once, where a holder shares deleting, as scanners mostly do.
  std::vector<Change> setAside = SetAsideHeld(places, madeLevels, changes, blocked);
  for (const size_t i : blocked) {
    const std::string target = places.destination + changes[i].path;
    if (PutBack(places, changes[i], false)) continue;
    if (Exists(target)) DeleteAnyFile(target);
    // Still held: it is tried again as a new file.
    if (!PutBack(places, changes[i], false)) {
      stuckRestores.push_back(i);
      stuckFiles.push_back(i);
    }
  }
  // What was set aside only goes; it may stay until its holder lets go.
  for (Change& change : setAside) {
    if (Exists(places.folder + change.backup)) stuckBackups.push_back(changes.size());
    changes.push_back(std::move(change));
    keep.push_back(false);
  }
  // What was held is tried again for a while, the files before their
  // folders; what stays is named and kept.
  const auto retry = [&](std::vector<size_t>& stuck, bool (*remove)(const std::string&),
                         bool inBackups, bool named) {
    std::vector<std::string> paths;
    for (const size_t i : stuck) {
      paths.push_back(inBackups ? places.folder + changes[i].backup
                                : places.destination + changes[i].path);
    }
    if (!paths.empty()) RemoveWithRetries(paths, remove);
    const std::unordered_set<std::string> stayed(paths.begin(), paths.end());
    for (const size_t i : stuck) {
      const std::string path =
          inBackups ? places.folder + changes[i].backup : places.destination + changes[i].path;
      if (stayed.count(path) == 0) continue;
      keep[i] = true;
      if (named) left.unremoved.push_back(path);
    }
  };
  retry(stuckFiles, &DeleteAnyFile, false, true);
  // A backup kept from its name by a new file held there goes back once
  // that file is gone, tried again for a while; last by its path, should
  // the system refuse the handle's rename.
  for (int round = 0; !stuckRestores.empty(); ++round) {
    std::vector<size_t> still;
    for (const size_t i : stuckRestores) {
      if (!PutBack(places, changes[i], true) && !PutBack(places, changes[i], false)) {
        still.push_back(i);
      }
    }
    stuckRestores = std::move(still);
    if (stuckRestores.empty() || round == kRetryRounds) break;
    PauseMilliseconds(kRetryPauseMs);
  }
  for (const size_t i : stuckRestores) {
    const std::string target = places.destination + changes[i].path;
    const std::string backup = places.folder + changes[i].backup;
    changes[i].file.Close();
    if (MoveOverName(backup, target) || MoveToName(backup, target)) continue;
    left.unrestored.push_back(target);
    keep[i] = true;
    // The new file that holds the name stays recorded too, to go first.
    const auto made = newFiles.find(changes[i].path);
    if (made != newFiles.end()) keep[made->second] = true;
  }
  retry(stuckFolders, &DeleteFolder, false, true);
  retry(stuckBackups, &DeleteAnyFile, true, false);
  std::vector<Change> kept;
  for (size_t i = 0; i < changes.size(); ++i) {
    const bool isNew = changes[i].kind == 'F' || changes[i].kind == 'D';
    if (keep[i] && (keepStuckNew || !isNew)) {
      kept.push_back(
          Change{changes[i].kind, changes[i].path, changes[i].backup, {}, changes[i].state});
    }
  }
  Finish(places, madeLevels, kept);
  changes = std::move(kept);
}

// Through the handle that has held it since it was kept, else (an earlier
// process kept it) opened by its path as itself, never what a link names.
bool InstallJournal::GiveStateBack(const Places& places, Change& change) {
  if (!change.file.IsOpen() &&
      change.file.OpenShared(places.destination + change.path) != FileFailure::kNone) {
    return !Exists(places.destination + change.path);  // gone: nothing to give back
  }
  const bool given = change.file.SetState(change.state);
  change.file.Close();
  return given;
}

RecordLine InstallJournal::LineOf(const Change& change) {
  RecordLine line;
  line.kind = change.kind;
  line.path = change.path;
  line.backup = change.backup;
  line.state = change.state;
  return line;
}

void InstallJournal::RemoveAll(const Places& places, std::vector<Change>& changes) {
  std::vector<std::string> backups;  // newest first
  for (auto change = changes.rbegin(); change != changes.rend(); ++change) {
    if (change->kind != 'B' && change->kind != 'R') continue;
    change->file.Close();
    backups.push_back(places.folder + change->backup);
  }
  RemoveWithRetries(backups, &DeleteAnyFile);
  std::vector<Change> kept;
  for (const Change& change : changes) {
    if ((change.kind == 'B' || change.kind == 'R') &&
        std::find(backups.begin(), backups.end(), places.folder + change.backup) != backups.end()) {
      kept.push_back(Change{'R', {}, change.backup, {}, {}});
    }
  }
  Finish(places, 0, kept);
  changes = std::move(kept);
}

// Everything done: the backup folder goes, then the levels made. Else the
// journal keeps what is left, for the next extraction into the folder.
// What another program holds keeps its name for a while even once deleted:
// the folders are tried again for that long, and the journal goes only
// once no backup is listed, so that a backup folder is never left without
// the record that accounts for what it holds.
void InstallJournal::Finish(const Places& places, size_t madeLevels,
                            const std::vector<Change>& kept) {
  std::vector<RecordLine> lines;
  if (madeLevels > 0) lines.push_back(RecordLine{'O', {}, {}, madeLevels, {}});
  for (const Change& change : kept) lines.push_back(LineOf(change));
  if (kept.empty()) {
    bool hasShards = false;
    for (int round = 0;; ++round) {
      RemoveEmptyShards(places.folder);
      const std::vector<std::string> listed = ListedBackups(places.folder, hasShards);
      if (!hasShards || round == kRetryRounds) {
        for (const std::string& backup : listed)
          lines.push_back(RecordLine{'R', {}, backup, 0, {}});
        break;
      }
      PauseMilliseconds(kRetryPauseMs);
    }
    if (hasShards) {
      // Names that stay until their holder lets go: each only goes.
      WriteJournal(places.folder, lines);
      return;
    }
  } else {
    WriteJournal(places.folder, lines);
    RemoveEmptyShards(places.folder);
    return;
  }
  // The journal, just written, may be held for a moment too.
  std::vector<std::string> journals{places.folder + kNewJournalName, places.folder + kJournalName};
  RemoveWithRetries(journals, &DeleteAnyFile);
  std::vector<std::string> folders{places.folder};
  const std::vector<std::string> levels = InnermostLevels(places.destination, madeLevels);
  folders.insert(folders.end(), levels.rbegin(), levels.rend());
  RemoveWithRetries(folders, &DeleteFolder);
}

bool InstallJournal::Write(const RecordLine& line) {
  const std::string text = FormatRecordLine(line);
  return open_ && journal_.Write(text.data(), text.size());
}

bool InstallJournal::Begin(const std::string& destination, size_t madeLevels) {
  places_ = PlacesOf(destination);
  madeLevels_ = madeLevels;
  // Backups a completed extraction could not remove stay recorded, and
  // this extraction's go to shards after theirs.
  std::vector<RecordLine> carried;
  if (PathExists(places_.folder)) {
    if (!ReadRecord(places_, carried)) return false;
    size_t serial = 0;
    for (const RecordLine& line : carried) {
      if (line.kind != 'R' || !ParseBackupName(line.backup, serial)) return false;
      nextSerial_ = std::max(nextSerial_, (serial / kBackupsPerShard + 1) * kBackupsPerShard);
      changes_.push_back(Change{'R', {}, line.backup, {}, {}});
    }
  } else if (!CreateFolder(places_.folder)) {
    return false;
  }
  SetHiddenAttribute(places_.folder);
  if (!journal_.Create(places_.folder + kJournalName, kHiddenAttribute)) {
    if (carried.empty()) RemoveEmptyFolder(places_.folder);
    changes_.clear();
    return false;
  }
  open_ = true;
  if (madeLevels > 0) Write(RecordLine{'O', {}, {}, madeLevels, {}});
  for (const RecordLine& line : carried) Write(line);
  if (!carried.empty()) journal_.Flush();
  return true;
}

bool InstallJournal::Relative(const std::string& path, std::string& relative) const {
  return RelativeRecordPath(places_.destination, path, relative);
}

bool InstallJournal::MayRecord(const std::string& target, std::string& relative) const {
  return Relative(target, relative);
}

void InstallJournal::FolderMade(const std::string& path) {
  std::string relative;
  if (!Relative(path, relative)) return;
  Write(RecordLine{'D', relative, {}, 0, {}});
  changes_.push_back(Change{'D', relative, {}, {}, {}});
}

void InstallJournal::FileMade(const std::string& relative) {
  Write(RecordLine{'F', relative, {}, 0, {}});
  changes_.push_back(Change{'F', relative, {}, {}, {}});
}

bool InstallJournal::HasOpenTarget(const std::string& path) const {
  return openTargets_.count(path) != 0 || advance_.Planned(path);
}

// The journal names every backup before it is made, and the state of every
// kept file before it changes, on the disk: one that names a backup never
// made, or a state never changed, is harmless; a change no line names
// would not be undone.
std::string InstallJournal::MoveAsideInAdvance(std::vector<OpenTarget> targets,
                                               const std::function<bool()>& stop) {
  // The folders to try first, each once: the extraction will make the
  // replacing file there.
  std::vector<std::string> untried;
  std::unordered_set<std::string> seen;
  std::vector<AdvanceMoves::Move> planned;
  std::vector<OpenTarget> plannedTargets;  // for the writer, should the lines fail
  std::vector<Change> given;               // 'T': kept files to give the payload's state
  std::vector<FileState> wanted;           // that state, for each of given
  std::string lines;                       // one write for all: thousands of small ones cost more
  bool stopped = false;
  for (OpenTarget& open : targets) {
    std::string relative;
    if (!open_ || !Relative(open.onDisk.empty() ? open.target : open.onDisk, relative)) continue;
    if (!stopped && open.keep.eligible) {
      HeldFileFacts facts;
      KeepVerdict verdict = KeepVerdict::kReplace;
      if (!open.keep.verified) {
        verdict = CheckContent(open.file, open.keep, facts, stop);
      } else if (open.file.ReadFacts(facts)) {
        verdict = KeepVerdict::kKeep;
      }
      stopped = verdict == KeepVerdict::kStopped;
      if (verdict == KeepVerdict::kKeep) {
        kept_.insert(open.target);
        if (!StateDiffers(facts.state, open.keep.wanted)) {
          keptAsFound_.push_back(std::move(open.file));
          continue;
        }
        given.push_back(Change{'T', relative, {}, std::move(open.file), facts.state});
        wanted.push_back(open.keep.wanted);
        lines += FormatRecordLine(LineOf(given.back()));
        continue;
      }
    }
    // A file that could only be read (another program runs it) is no
    // target the writer could move.
    if (open.keep.verified) {
      const std::string key = open.target;
      openTargets_[key] = std::move(open);
      continue;
    }
    planned.push_back(AdvanceMoves::Move{open.target, relative, BackupName(nextSerial_++), {}});
    lines += FormatRecordLine(RecordLine{'B', relative, planned.back().backup, 0, {}});
    if (!open.untriedFolder.empty() && seen.insert(open.untriedFolder).second) {
      untried.push_back(open.untriedFolder);
    }
    plannedTargets.push_back(std::move(open));
  }
  for (const std::string& folder : untried) {
    if (TryNewFile(folder) == FileFailure::kAccessDenied) return folder;
  }
  // Unrecorded, nothing changes here: the writer tries each file again
  // when its entry comes, and writes the kept ones after all.
  if (lines.empty()) return std::string();
  if (!journal_.Write(lines.data(), lines.size())) {
    for (Change& change : given) kept_.erase(EntryTarget(places_.destination, change.path));
    for (OpenTarget& open : plannedTargets) {
      const std::string key = open.target;
      openTargets_[key] = std::move(open);
    }
    return std::string();
  }
  // A volume that refuses to flush (the system says so for some devices)
  // still has every line written: it is not made unusable for that.
  journal_.Flush();
  for (size_t i = 0; i < given.size(); ++i) {
    // Left as it was, it is written again when its entry comes; its line
    // then gives the original its own state again, harmlessly.
    if (!given[i].file.SetState(wanted[i])) {
      const std::string target = EntryTarget(places_.destination, given[i].path);
      kept_.erase(target);
      openTargets_[target] = OpenTarget{target, std::move(given[i].file), {}, {}, {}};
    }
    changes_.push_back(std::move(given[i]));
  }
  // The advance thread makes no folder: the shards its backups go to are
  // made here.
  for (size_t i = 0; i < planned.size(); ++i) {
    size_t serial = 0;
    ParseBackupName(planned[i].backup, serial);
    const size_t shard = serial / kBackupsPerShard;
    if (shards_.insert(shard).second) CreateFolder(places_.folder + DecimalText(shard) + '\\');
    planned[i].file = std::move(plannedTargets[i].file);
    advance_.Add(std::move(planned[i]));
  }
  advanceAt_ = changes_.size();
  advance_.Start(places_.folder, stop);
  return std::string();
}

FileFailure InstallJournal::MoveAside(const std::string& path) {
  if (!open_) return FileFailure::kOther;
  ReplacedFile file;
  std::string onDisk;
  AdvanceMoves::Move planned;
  switch (advance_.Take(path, planned)) {
    case AdvanceMoves::Turn::kMoved:
      return FileFailure::kNone;
    case AdvanceMoves::Turn::kHandedOver:
      // Its line is on the disk already.
      return MoveRecorded(planned.relative, std::move(planned.file), planned.backup)
                 ? FileFailure::kNone
                 : LastFileFailure();
    case AdvanceMoves::Turn::kFailed:
    case AdvanceMoves::Turn::kNotPlanned:
      break;
  }
  // A file another program holds, or runs, could be renamed but not put
  // back for certain, nor its backup removed: it is not replaced at all.
  const auto handedOver = openTargets_.find(path);
  if (handedOver != openTargets_.end()) {
    file = std::move(handedOver->second.file);
    onDisk = handedOver->second.onDisk;
    openTargets_.erase(handedOver);
  } else if (const FileFailure opened = file.Open(path); opened != FileFailure::kNone) {
    return opened;
  }
  if (onDisk.empty()) onDisk = SpelledOnDisk(path);
  // Windows also finds a file by its short name: "ABCDEF~1.TXT" may open
  // an unrelated "ABCDEFGHIJ.txt", which is not the target's to replace.
  if (WindowsNameKey(onDisk) != WindowsNameKey(path)) return FileFailure::kOther;
  std::string relative;
  if (!Relative(onDisk, relative)) return FileFailure::kOther;
  const std::string backup = BackupName(nextSerial_++);
  if (!Write(RecordLine{'B', relative, backup, 0, {}})) return LastFileFailure();
  journal_.Flush();
  return MoveRecorded(relative, std::move(file), backup) ? FileFailure::kNone : LastFileFailure();
}

bool InstallJournal::MoveRecorded(const std::string& relative, ReplacedFile file,
                                  const std::string& backup) {
  size_t serial = 0;
  ParseBackupName(backup, serial);
  const size_t shard = serial / kBackupsPerShard;
  if (shards_.insert(shard).second) CreateFolder(places_.folder + DecimalText(shard) + '\\');
  if (!file.MoveTo(places_.folder + backup)) return false;
  changes_.push_back(Change{'B', relative, backup, std::move(file), {}});
  return true;
}

// Each move the thread made came before anything the writer did at its
// name, and the undo, which goes newest first, must find them so: it puts
// a backup back only after the file made at its name went, and a name the
// folder spells in another letter case than the entry is two names to it.
void InstallJournal::EndAdvanceMoves() {
  std::vector<Change> moved;
  for (AdvanceMoves::Move& move : advance_.Finish()) {
    moved.push_back(Change{'B', move.relative, move.backup, std::move(move.file), {}});
  }
  changes_.insert(changes_.begin() + static_cast<std::ptrdiff_t>(advanceAt_),
                  std::make_move_iterator(moved.begin()), std::make_move_iterator(moved.end()));
}

void InstallJournal::RollBack(UndoLeft& left) {
  EndAdvanceMoves();
  openTargets_.clear();
  keptAsFound_.clear();
  journal_.Close();
  open_ = false;
  if (places_.folder.empty()) return;
  Undo(places_, madeLevels_, changes_, left, true);
}

// The kept files stay held until TakeKeptFiles: only the undo needed them,
// and nothing can change them meanwhile.
void InstallJournal::Commit() {
  EndAdvanceMoves();
  openTargets_.clear();
  Write(RecordLine{'C', {}, {}, 0, {}});
  journal_.Flush();
  journal_.Close();
  open_ = false;
}

// A name is compared as Windows compares it: the journal names a file as
// the folder spells it, which may differ from its entry in letter case.
void InstallJournal::GiveBackUnwritten(const std::unordered_set<std::string>& targets) {
  EndAdvanceMoves();
  std::unordered_set<std::string> keys;
  for (const std::string& target : targets) keys.insert(WindowsNameKey(target));
  std::vector<Change> still;
  for (Change& change : changes_) {
    const bool unwritten =
        (change.kind == 'T' || change.kind == 'B') && change.file.IsOpen() &&
        keys.count(WindowsNameKey(EntryTarget(places_.destination, change.path))) != 0;
    if (unwritten && change.kind == 'T') change.file.SetState(change.state);
    // Back at its name, its line names a backup that is no more: harmless.
    if (unwritten && change.kind == 'B' && PutBack(places_, change, false)) continue;
    still.push_back(std::move(change));
  }
  changes_ = std::move(still);
}

std::vector<ReplacedFile> InstallJournal::TakeKeptFiles() {
  std::vector<ReplacedFile> kept = std::move(keptAsFound_);
  keptAsFound_.clear();
  for (Change& change : changes_) {
    if (change.kind == 'T' && change.file.IsOpen()) kept.push_back(std::move(change.file));
  }
  return kept;
}

void InstallJournal::RemoveBackups() {
  if (places_.folder.empty()) return;
  RemoveAll(places_, changes_);
}
