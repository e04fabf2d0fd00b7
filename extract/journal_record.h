// The journal an installation keeps in its backup folder, as text: what
// each kind of line may name, and how its paths are formed and checked.
// Writing it and every reading of it (recovery, rollback, removal of the
// backups) go through here, so that a journal found on disk (another
// user's, a copy from another folder, a damaged one) is acted on only when
// every line names something inside its own installation folder.
//
// Lines, code page 936, each ending in "\n", fields separated by a tab:
//   O <n>             the n innermost levels of the installation folder
//                     (the folder itself, its parent, ...) were made by
//                     the installation; only the first line
//   D <path>          a folder the installation made
//   F <path>          a file it made
//   B <backup> <path> the file at path becomes the backup of that name
//   R <backup>        a backup that an earlier, completed installation
//                     could not remove: it only goes
//   T <attributes> <creation> <access> <write> <path>
//                     the file at path, kept as it was found (its content
//                     is the payload's), had these attributes and times
//                     before the installation gave it the payload's: an
//                     undo gives them back; decimal, a time of 0 unknown
//   C                 the installation completed: the backups only go;
//                     only the last line
// <path> is relative to the installation folder: levels separated by one
// backslash, none empty, "." or "..", none holding ":" or "/" or what
// Windows refuses in a name, and the first not the backup folder. <backup>
// is relative to the backup folder: "<shard>\<slot>" in decimal digits
// without leading zeros, the slot below kBackupsPerShard.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/replaced_file.h"

struct RecordLine {
  char kind = 0;       // 'O', 'D', 'F', 'B', 'R', 'T' or 'C'
  std::string path;    // D, F, B, T: relative to the installation folder
  std::string backup;  // B, R: relative to the backup folder
  size_t levels = 0;   // O
  FileState state;     // T
};

constexpr const char* kJournalName = "journal";
// Backups go this many to a shard folder of their own (see BackupName).
constexpr size_t kBackupsPerShard = 64;
// More levels than a path of 260 bytes can have.
constexpr size_t kMaxMadeLevels = 130;

// The line's text, "\n" included.
std::string FormatRecordLine(const RecordLine& line);

// The lines of a journal's text. False when any line is malformed or
// names what it may not; a last line without its "\n" (the process ended
// while it was written, before anything it records was done) is left out.
bool ParseRecord(const std::string& text, std::vector<RecordLine>& lines);

// Whether relative is a path a journal may name (see above).
bool IsRecordPath(const std::string& relative);

// Backup serial's name relative to the backup folder, and the reverse:
// false unless name is exactly such a name.
std::string BackupName(size_t serial);
bool ParseBackupName(const std::string& name, size_t& serial);

// A decimal name without leading zeros, as shards and slots are named.
bool IsDecimalName(const std::string& name, size_t& value);

// path below folderPrefix (which ends in a backslash) as a record path;
// false when it does not lie below it or is no record path.
bool RelativeRecordPath(const std::string& folderPrefix, const std::string& path,
                        std::string& relative);

// The levels of a record path from its first to itself, each relative:
// "a\\b\\c" gives "a", "a\\b", "a\\b\\c".
std::vector<std::string> RecordPathLevels(const std::string& relative);

// The n innermost levels of folder, outermost first, each ending in a
// backslash; fewer when folder has fewer levels below its root.
std::vector<std::string> InnermostLevels(const std::string& folder, size_t n);
