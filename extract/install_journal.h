// What an extraction changed in its destination, kept so that an extraction
// that does not complete leaves the folder as it was: every folder and file
// it made, and every file it replaced, moved aside (renamed on the same
// volume, never copied) into a hidden folder of the destination's own until
// the extraction completes. Each change is also written to a journal file
// in that folder as it is made, so that an extraction ended without a
// chance to undo it (the process killed) is undone by the next one into the
// same folder before that one changes anything.
//
// The journal's lines, code page 936, each ending in "\n":
//   O <path>          a level of the destination the extraction made
//   D <path>          a folder it made below the destination
//   F <path>          a file it made
//   B <name> <path>   the file at path is about to become the backup of that
//                     name in the folder ("<n / 64>\\<n % 64>" for backup n)
//   C                 the extraction completed: the backups only go
// Paths are whole; fields are separated by a tab, which no name holds.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "extract/zip_entry_rules.h"
#include "platform/output_file.h"
#include "platform/replaced_file.h"

// An existing target that the caller found free and holds open already,
// for the extraction to move aside through that handle.
struct OpenTarget {
  std::string target;  // as EntryTarget forms it
  ReplacedFile file;
};

class InstallJournal {
 public:
  // The hidden folder in the destination; the reader and the build refuse
  // the name in an archive, so no entry can be made there.
  static constexpr const char* kBackupFolderName = ::kBackupFolderName;
  static constexpr const char* kJournalName = "journal";

  InstallJournal() = default;
  InstallJournal(const InstallJournal&) = delete;
  InstallJournal& operator=(const InstallJournal&) = delete;

  // Whether an extraction into destination was ended without its undo
  // (or before its backups were gone).
  static bool Interrupted(const std::string& destination);

  // After Interrupted said so: what the extraction left is undone (or,
  // had it completed, its backups removed). False when some backup could
  // not be put back: those are added to unrestored (their original paths)
  // and the backup folder stays.
  static bool RecoverInterrupted(const std::string& destination,
                                 std::vector<std::string>& unrestored);

  // Starts the journal in destination, an existing folder; madeLevels are
  // the levels of it that this extraction created, outermost first. False
  // when the backup folder or the journal cannot be made.
  bool Begin(const std::string& destination, const std::vector<std::string>& madeLevels);

  // Targets found existing and free and held open since: moves them aside
  // in their order, each through its own handle (a file found so costs no
  // second open): done before the extraction needs their names, this
  // takes the renames off its path. Stops at the first that cannot be
  // moved, or once stop() says so; what is left stays handed over, for the
  // writer to move when its entry comes.
  void MoveAsideInAdvance(std::vector<OpenTarget> targets, const std::function<bool()>& stop);

  // One thread at a time, in the order the changes are made.
  void FolderMade(const std::string& path);
  void FileMade(const std::string& path);
  // Whether path was handed over open: it exists, and is free.
  bool HasOpenTarget(const std::string& path) const;
  // Moves the existing file at path into the backup folder, through the
  // handle handed over for it, else opened here. The handle stays open
  // until the backup goes back through it or is removed: no request is
  // spent on closing it during the extraction, and none on opening it
  // again. False, with the cause in LastFileFailure, when it could not be
  // moved: a folder is never moved, nor a file another program holds.
  bool MoveAside(const std::string& path);

  // Puts everything back: made files and folders go, backups return to
  // their names with their attributes and times, and the journal and the
  // backup folder go. False when some backup could not be put back: those
  // are listed in unrestored, and they and the folder stay.
  bool RollBack(std::vector<std::string>& unrestored);

  // The extraction completed: the journal says so. From then on the
  // backups only go: RemoveBackups removes them, the journal and the
  // folder; should the process end first, the next extraction into the
  // folder does.
  void Commit();
  void RemoveBackups();

 private:
  // Before the extraction's threads start.
  void TakeOpenTargets(std::vector<OpenTarget> targets);

  struct Change {
    char kind;  // 'O', 'D', 'F' or 'B'
    std::string path;
    std::string backup;  // 'B': the backup's own path
    ReplacedFile file;   // 'B': the backup, open, when this process moved it
  };

  static bool Undo(const std::string& backupFolder, std::vector<Change>& changes,
                   std::vector<std::string>& unrestored);
  void Write(char kind, const std::string& field, const std::string& path);
  static constexpr size_t kPerShard = 64;
  static std::string BackupName(size_t serial);  // relative to the folder
  std::string BackupPath(size_t serial) const;

  std::string folder_;  // the backup folder, ending in a backslash
  OutputFile journal_;
  bool open_ = false;
  std::vector<Change> changes_;
  size_t backups_ = 0;
  std::unordered_map<std::string, ReplacedFile> openTargets_;
};
