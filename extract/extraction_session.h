// What other threads and later steps need of an extraction: a cancel that
// stops it and undoes it, the existing targets its caller found free and
// holds open for it, and the removal of the files it replaced once it
// completed, which can run on a thread of its own while the program shows
// something else.
#pragma once

#include <memory>
#include <vector>

#include "extract/install_journal.h"
#include "platform/sync.h"

class WritePipeline;

class ExtractionSession {
 public:
  ExtractionSession() = default;
  // Finishes the removal, if there is one.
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

  // The files a completed extraction replaced: BeginBackupRemoval starts
  // removing them on a thread of their own, once waitFirst (when given) has
  // returned there; FinishBackupRemoval waits until they are gone, removing
  // them itself when nothing began to. Any thread.
  void BeginBackupRemoval(void (*waitFirst)() = nullptr);
  void FinishBackupRemoval();

  // The extraction's own: the pipeline a cancel reaches while it runs, the
  // open targets it takes, and the journal it completed.
  void Attach(WritePipeline* pipeline);
  std::vector<OpenTarget> TakeOpenTargets();
  void KeepForRemoval(std::unique_ptr<InstallJournal> journal);

 private:
  static void RemoveBackups(void* self);

  Lock lock_;
  bool cancelRequested_ = false;
  WritePipeline* pipeline_ = nullptr;
  std::vector<OpenTarget> openTargets_;
  std::unique_ptr<InstallJournal> completed_;  // not yet being removed
  std::unique_ptr<InstallJournal> removing_;   // the remover thread's
  std::unique_ptr<JoinableThread> remover_;
  void (*waitFirst_)() = nullptr;
};
