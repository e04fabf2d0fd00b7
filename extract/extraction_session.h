// What other threads and later steps need of an extraction: a cancel that
// stops it and undoes it, the existing targets its caller found free and
// holds open for it, the destination made ready while the caller still
// writes the archive, and the removal of the files it replaced once it
// completed; the last two can run on threads of their own while the
// program does something else.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "extract/extract_archive.h"
#include "extract/install_journal.h"
#include "platform/sync.h"

class WritePipeline;

// A destination made ready for an extraction: what an interrupted one left
// undone, the levels of it that were missing made, the journal begun and
// the targets handed over moved aside.
struct PreparedDestination {
  std::string destination;
  std::unique_ptr<InstallJournal> journal;  // null when it could not be made ready
  ExtractionFailure failure;                // then why
};

class ExtractionSession {
 public:
  ExtractionSession() = default;
  // Undoes a preparation no extraction took, and finishes the removal, if
  // there is one.
  ~ExtractionSession();
  ExtractionSession(const ExtractionSession&) = delete;
  ExtractionSession& operator=(const ExtractionSession&) = delete;

  // From any thread at any time: the extraction that runs with this
  // session, or the next one to start, stops as soon as it can, even within
  // a file, puts back everything it changed and fails with
  // FileFailure::kCancelled. A request after it completed changes nothing.
  void RequestCancel();
  bool CancelRequested();

  // Existing targets found free and held open, for the next extraction to
  // move aside through their handles instead of opening them again.
  void HandOverOpenTargets(std::vector<OpenTarget> targets);

  // Makes destination ready for the next extraction into it (see
  // PreparedDestination) on a thread of its own, so that the moves aside
  // are done while the caller writes the archive. A cancel stops it early.
  void BeginPreparing(const std::string& destination);
  // When no extraction follows: puts back what the preparation changed.
  // What could not be undone is added to left; it stays recorded in the
  // backup folder, for the next extraction into the folder.
  void UndoPreparation(UndoLeft& left);

  // The files a completed extraction replaced: BeginBackupRemoval starts
  // removing them on a thread of their own, once waitFirst (when given) has
  // returned there; FinishBackupRemoval waits until they are gone, removing
  // them itself when nothing began to. Any thread.
  void BeginBackupRemoval(void (*waitFirst)() = nullptr);
  void FinishBackupRemoval();

  // Lets go of the files a completed extraction kept, which it holds so
  // that nothing changes them before it completed: the product may start.
  // The backup removal does it first; here any thread may ask for it
  // sooner, and it has happened on return. Under Wine thousands of closes
  // take a tenth of a second, which a prompt shown meanwhile would wait for.
  void ReleaseKeptFiles();

  // The extraction's own: its destination made ready (by the preparation
  // begun for it, else now), the pipeline a cancel reaches while it runs,
  // and the journal it completed.
  PreparedDestination TakePrepared(const std::string& destination);
  void Attach(WritePipeline* pipeline);
  void KeepForRemoval(std::unique_ptr<InstallJournal> journal);

 private:
  static void Prepare(void* self);
  static void RemoveBackups(void* self);
  // The preparation begun, once it has ended.
  PreparedDestination JoinPreparation();
  std::vector<OpenTarget> TakeOpenTargets();

  Lock lock_;
  bool cancelRequested_ = false;
  WritePipeline* pipeline_ = nullptr;
  std::vector<OpenTarget> openTargets_;
  std::unique_ptr<JoinableThread> preparer_;
  PreparedDestination prepared_;               // the preparer thread's until it is joined
  std::unique_ptr<InstallJournal> completed_;  // not yet being removed
  std::unique_ptr<InstallJournal> removing_;   // the remover thread's
  std::unique_ptr<JoinableThread> remover_;
  void (*waitFirst_)() = nullptr;
  // Apart from lock_, which a cancel takes: the closes take long.
  Lock keptLock_;
  std::vector<ReplacedFile> keptFiles_;
};
