// What an extraction changed in its destination, kept so that an extraction
// that does not complete leaves the folder as it was: every folder and file
// it made, and every file it replaced, moved aside (renamed on the same
// volume, never copied) into a hidden folder of the destination's own until
// the extraction completes. Each change is also written to a journal file
// in that folder (journal_record.h) before it is made, so that an
// extraction ended without a chance to undo it (the process killed, the
// power lost) is undone by the next one into the same folder before that
// one changes anything. The lines the moves depend on, and the line that
// says the extraction completed, reach the disk before what follows them.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "extract/advance_moves.h"
#include "extract/journal_record.h"
#include "extract/kept_file.h"
#include "extract/zip_entry_rules.h"
#include "platform/output_file.h"
#include "platform/replaced_file.h"

// An existing target that the caller found free and holds open already,
// for the extraction to keep or to move aside through that handle.
struct OpenTarget {
  std::string target;  // as EntryTarget forms it
  ReplacedFile file;
  std::string onDisk;  // target as the folder spells it; empty: as target
  KeepFacts keep;      // whether, and as what, it may be kept
  // A folder no one tried yet whether this user may make a file in: tried
  // before the file is replaced. Empty: none.
  std::string untriedFolder;
};

// What an undo or a removal could not do; the journal keeps it, for the
// next extraction into the folder to finish.
struct UndoLeft {
  std::vector<std::string> unrestored;  // replaced files not put back
  std::vector<std::string> unremoved;   // new files and folders that stayed
  bool Empty() const { return unrestored.empty() && unremoved.empty(); }
};

class InstallJournal {
 public:
  // The hidden folder in the destination; the reader and the build refuse
  // the name in an archive, so no entry can be made there.
  static constexpr const char* kBackupFolderName = ::kBackupFolderName;
  static constexpr const char* kJournalName = ::kJournalName;

  InstallJournal() = default;
  InstallJournal(const InstallJournal&) = delete;
  InstallJournal& operator=(const InstallJournal&) = delete;

  // What the backup folder of destination holds: nothing; the record of an
  // extraction of ours, to finish; or what no extraction may act on: a
  // journal with a line that is malformed or names what it may not (outside
  // the folder, through a symbolic link, a junction or a mount point),
  // names in the backup folder that no journal line accounts for (a user's
  // own "~bk"), or a backup folder that is itself such a link or a file.
  enum class Found { kNothing, kRecord, kUntrusted };
  static Found Inspect(const std::string& destination);

  // Finishes what an extraction into destination left: undone, or, had it
  // completed, its backups removed. kUntrusted: nothing was done. False
  // otherwise when some backup could not be put back (in unrestored); it
  // stays, and so does its record. Backups of a completed extraction that
  // cannot go yet stay recorded, for Begin to carry on.
  static Found RecoverInterrupted(const std::string& destination,
                                  std::vector<std::string>& unrestored);

  // Starts the journal in destination, an existing folder, whose madeLevels
  // innermost levels this extraction created. False when the backup folder
  // or the journal cannot be made.
  bool Begin(const std::string& destination, size_t madeLevels);

  // Whether a change at target can be recorded (journal_record.h), with the
  // name the record gives it in relative: the writer makes nothing the
  // journal could not name.
  bool MayRecord(const std::string& target, std::string& relative) const;

  // Targets found existing and free and held open since. Those whose
  // content is the payload's already (kept_file.h) are kept: each is given
  // the payload's attributes and times where they differ, what it had
  // recorded first. The others are recorded (on the disk), then moved
  // aside in their order, each through its own handle, on a thread of
  // their own (advance_moves.h) that goes on while the extraction runs.
  // The reading stops once stop() says so: what was not read is not kept.
  // The moves stop at stop(); the writer moves what is left, and what
  // could not be moved, when its entry comes. Every handle stays
  // open until the extraction completes or is undone.
  //
  // Before any of this changes anything, the untried folders of the files
  // to be replaced are tried; if this user may not make a file in one,
  // nothing is changed, and it is the result. Empty otherwise.
  std::string MoveAsideInAdvance(std::vector<OpenTarget> targets,
                                 const std::function<bool()>& stop);

  // Whether the file at target (as EntryTarget forms it) was kept: its
  // entry is done. Fixed once MoveAsideInAdvance returned; any thread.
  bool IsKept(const std::string& target) const { return kept_.count(target) != 0; }

  // The files at targets, whose entries a stop left unwritten, as they
  // were, as far as the system lets them: a kept one gets its attributes
  // and times back, one moved aside in advance its name (where nothing was
  // written at it since). Before a commit that keeps only some entries;
  // not while the extraction runs.
  void GiveBackUnwritten(const std::unordered_set<std::string>& targets);

  // One thread at a time, in the order the changes are made.
  void FolderMade(const std::string& path);
  // relative: as MayRecord gave it for the file's target.
  void FileMade(const std::string& relative);
  // Whether path was handed over open: it exists, and is free.
  bool HasOpenTarget(const std::string& path) const;
  // Moves the existing file at path into the backup folder, through the
  // handle handed over for it, else opened here. The handle stays open
  // until the backup goes back through it or is removed. kNone when it
  // was moved, else why not: a folder is never moved, nor a file another
  // program holds, nor one found by another name (kOther: a name the
  // system takes for another file's short name, "ABCDEF~1.TXT").
  FileFailure MoveAside(const std::string& path);

  // Puts everything back: made files and folders go (one held by another
  // program is tried again for a while), backups return to their names
  // with their attributes and times, and the journal and the backup folder
  // go. What could not be done is in left, and stays recorded.
  void RollBack(UndoLeft& left);

  // The extraction completed: the journal says so, on the disk. From then
  // on the backups only go: RemoveBackups removes them, the journal and
  // the folder; a backup that cannot go stays recorded for the next
  // extraction into the folder, as everything does should the process end
  // first.
  void Commit();
  void RemoveBackups();
  // The kept files, still held after the commit, for the caller to let go
  // when it suits: thousands of closes take long enough under Wine to be
  // seen. Once committed; the journal holds none of them afterwards.
  std::vector<ReplacedFile> TakeKeptFiles();

 private:
  struct Change {
    char kind;           // 'D', 'F', 'B', 'R' or 'T'
    std::string path;    // relative to the destination
    std::string backup;  // 'B', 'R': relative to the backup folder
    ReplacedFile file;   // 'B': the backup, 'T': the kept file, open, when this process holds it
    FileState state;     // 'T': what the kept file had
  };
  struct Places {
    std::string destination;  // ends in a backslash
    std::string folder;       // the backup folder, ends in a backslash
  };

  static Places PlacesOf(const std::string& destination);
  static bool ReadRecord(const Places& places, std::vector<RecordLine>& lines);
  // Inspect, with the journal's lines as they were checked (kRecord with no
  // lines: a backup folder with no journal yet).
  static Found InspectRecord(const Places& places, std::vector<RecordLine>& lines);
  // Stuck new files and folders stay recorded only when keepStuckNew: an
  // interrupted extraction's are the product's, which the next writes over.
  static void Undo(const Places& places, size_t madeLevels, std::vector<Change>& changes,
                   UndoLeft& left, bool keepStuckNew);
  // Gives the backup of change (a 'B') its path back, over a file there
  // when over; false when the system refused.
  static bool PutBack(const Places& places, Change& change, bool over);
  // The new files at the blocked backups' names (indexes into changes),
  // renamed into the backup folder as backups that only go, recorded
  // first, and deleted there; returns them as 'R' changes (none when the
  // record could not be written).
  static std::vector<Change> SetAsideHeld(const Places& places, size_t madeLevels,
                                          const std::vector<Change>& changes,
                                          const std::vector<size_t>& blocked);
  // Gives the kept file of change (a 'T') the state it had; false when the
  // system refused.
  static bool GiveStateBack(const Places& places, Change& change);
  static RecordLine LineOf(const Change& change);
  static void RemoveAll(const Places& places, std::vector<Change>& changes);
  static void Finish(const Places& places, size_t madeLevels, const std::vector<Change>& kept);
  // False when the line could not be written (the volume full).
  bool Write(const RecordLine& line);
  bool Relative(const std::string& path, std::string& relative) const;
  bool MoveRecorded(const std::string& relative, ReplacedFile file, const std::string& backup);
  // The moves made in advance join the changes; those not made are not.
  void EndAdvanceMoves();

  Places places_;
  size_t madeLevels_ = 0;
  OutputFile journal_;
  bool open_ = false;
  std::vector<Change> changes_;
  size_t nextSerial_ = 0;
  std::set<size_t> shards_;  // made by this process
  std::unordered_map<std::string, OpenTarget> openTargets_;
  std::unordered_set<std::string> kept_;   // targets, as EntryTarget forms them
  std::vector<ReplacedFile> keptAsFound_;  // kept files that needed nothing
  AdvanceMoves advance_;                   // the writer's and the advance thread's
  size_t advanceAt_ = 0;                   // where in changes_ the advance moves belong
};
