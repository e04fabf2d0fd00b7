/*
 * Runs the work around an extraction on two optional helper threads, one before it and one after.
 * BeginPreparing starts MakeReady, whose journal TakePrepared later collects or UndoPreparation
 * rolls back; the completed journal returns through KeepForRemoval, and its backups go in
 * BeginBackupRemoval's thread or in FinishBackupRemoval. lock_ guards what is handed between
 * threads, while prepared_ and removing_ belong to their running thread until it is joined. Where
 * a thread cannot start, the later step does the work on its caller's thread.
 */
#include "extract/extraction_session.h"

#include "extract/write_pipeline.h"
#include "platform/files.h"

namespace {

// Removes the levels of the destination an extraction made, innermost first.
void RemoveLevels(const std::vector<std::string>& levels) {
  for (auto level = levels.rbegin(); level != levels.rend(); ++level) RemoveEmptyFolder(*level);
}

// An extraction into destination that was ended without its undo is undone
// before anything else; one whose undo fails stops this one. The targets
// were found before that undo, and would keep it from putting files back:
// they close first, and each is opened again when its entry comes.
PreparedDestination MakeReady(const std::string& destination, std::vector<OpenTarget> targets,
                              const std::function<bool()>& stop) {
  PreparedDestination prepared;
  prepared.destination = destination;
  ExtractionFailure& failure = prepared.failure;
  const InstallJournal::Found found = InstallJournal::Inspect(destination);
  if (found != InstallJournal::Found::kNothing) {
    targets.clear();
    // The order of these tests matters: an untrusted folder is not handed to the recovery, and the
    // unrestored files are looked at only after the recovery has filled them in. A refusal that
    // names no such file is reported as untrusted below.
    if (found == InstallJournal::Found::kUntrusted ||
        InstallJournal::RecoverInterrupted(destination, failure.unrestored) !=
            InstallJournal::Found::kRecord ||
        !failure.unrestored.empty()) {
      failure.cause = FileFailure::kOther;
      failure.target = destination;
      failure.backupFolder = EntryTarget(destination, InstallJournal::kBackupFolderName);
      failure.untrusted = failure.unrestored.empty();
      return prepared;
    }
  }
  std::vector<std::string> madeLevels;
  auto journal = std::make_unique<InstallJournal>();
  if ((!PathExists(destination) && !CreateFolderPath(destination, &madeLevels)) ||
      !journal->Begin(destination, madeLevels.size())) {
    // Read before RemoveLevels, whose own system calls could replace the last error.
    failure.cause = LastFileFailure();
    failure.target = destination;
    RemoveLevels(madeLevels);
    return prepared;
  }
  const std::string refused = journal->MoveAsideInAdvance(std::move(targets), stop);
  if (!refused.empty()) {
    // Nothing was changed but the journal begun, which goes again.
    UndoLeft left;
    // The levels made go too: Begin was told their number, so RemoveLevels is not needed here.
    journal->RollBack(left);
    failure.cause = FileFailure::kAccessDenied;
    failure.target = refused;
    return prepared;
  }
  prepared.journal = std::move(journal);
  return prepared;
}

}  // namespace

ExtractionSession::~ExtractionSession() {
  UndoLeft left;
  UndoPreparation(left);
  FinishBackupRemoval();
}

void ExtractionSession::RequestCancel() {
  Locked held(lock_);
  cancelRequested_ = true;
  // Called with the lock held, so that Attach(nullptr) cannot return, and the pipeline be
  // destroyed, in the middle of it.
  if (pipeline_ != nullptr) pipeline_->Cancel();
}

bool ExtractionSession::CancelRequested() {
  Locked held(lock_);
  return cancelRequested_;
}

void ExtractionSession::Attach(WritePipeline* pipeline) {
  Locked held(lock_);
  pipeline_ = pipeline;
  // A cancel that came before the pipeline was attached reaches it here.
  if (pipeline_ != nullptr && cancelRequested_) pipeline_->Cancel();
}

void ExtractionSession::HandOverOpenTargets(std::vector<OpenTarget> targets) {
  Locked held(lock_);
  openTargets_ = std::move(targets);
}

std::vector<OpenTarget> ExtractionSession::TakeOpenTargets() {
  Locked held(lock_);
  return std::move(openTargets_);
}

void ExtractionSession::Prepare(void* self) {
  auto& session = *static_cast<ExtractionSession*>(self);
  session.prepared_ = MakeReady(session.prepared_.destination, session.TakeOpenTargets(),
                                [&session] { return session.CancelRequested(); });
}

// Without a thread the extraction makes its destination ready itself.
void ExtractionSession::BeginPreparing(const std::string& destination) {
  Locked held(lock_);
  if (preparer_ != nullptr || !prepared_.destination.empty()) return;
  prepared_.destination = destination;
  preparer_ = std::make_unique<JoinableThread>();
  if (!preparer_->Start(&Prepare, this, WritePipeline::kThreadStack)) {
    preparer_.reset();
    prepared_.destination.clear();
  }
}

PreparedDestination ExtractionSession::JoinPreparation() {
  std::unique_ptr<JoinableThread> preparer;
  {
    Locked held(lock_);
    preparer = std::move(preparer_);
  }
  // Joined without lock_, which the preparing thread itself takes to fetch the open targets and to
  // ask for a cancel; holding it here would deadlock.
  if (preparer != nullptr) preparer->Join();
  Locked held(lock_);
  PreparedDestination prepared = std::move(prepared_);
  prepared_ = PreparedDestination();
  return prepared;
}

void ExtractionSession::UndoPreparation(UndoLeft& left) {
  PreparedDestination prepared = JoinPreparation();
  if (prepared.journal != nullptr) prepared.journal->RollBack(left);
  const std::vector<std::string>& unrestored = prepared.failure.unrestored;
  left.unrestored.insert(left.unrestored.end(), unrestored.begin(), unrestored.end());
}

PreparedDestination ExtractionSession::TakePrepared(const std::string& destination) {
  PreparedDestination prepared = JoinPreparation();
  // The strings are compared as they are: made ready for "C:\A" but asked for "C:\A\", the
  // preparation is rolled back and made anew on this thread. A failed preparation for the same
  // string is returned as well, with its null journal and the reason.
  if (prepared.destination == destination) return prepared;
  UndoLeft left;  // another folder's: left for its next extraction
  if (prepared.journal != nullptr) prepared.journal->RollBack(left);
  return MakeReady(destination, TakeOpenTargets(), [this] { return CancelRequested(); });
}

void ExtractionSession::KeepForRemoval(std::unique_ptr<InstallJournal> journal) {
  // An earlier journal's backups are dealt with first, since completed_ has room for one journal.
  FinishBackupRemoval();
  {
    Locked held(keptLock_);
    keptFiles_ = journal->TakeKeptFiles();
  }
  Locked held(lock_);
  completed_ = std::move(journal);
}

// The thread owns removing_ until it is joined.
void ExtractionSession::RemoveBackups(void* self) {
  auto& session = *static_cast<ExtractionSession*>(self);
  if (session.waitFirst_ != nullptr) session.waitFirst_();
  session.ReleaseKeptFiles();
  session.removing_->RemoveBackups();
}

// Without a thread the removal waits for FinishBackupRemoval.
void ExtractionSession::BeginBackupRemoval(void (*waitFirst)()) {
  Locked held(lock_);
  if (completed_ == nullptr || remover_ != nullptr) return;
  waitFirst_ = waitFirst;
  // Set before Start, as the thread may read it at once; a failed start moves the journal back.
  removing_ = std::move(completed_);
  remover_ = std::make_unique<JoinableThread>();
  if (!remover_->Start(&RemoveBackups, this, WritePipeline::kThreadStack)) {
    remover_.reset();
    completed_ = std::move(removing_);
  }
}

void ExtractionSession::ReleaseKeptFiles() {
  Locked held(keptLock_);
  // The handles close under keptLock_, so a second caller waits until the first has closed them
  // all.
  keptFiles_.clear();
}

void ExtractionSession::FinishBackupRemoval() {
  ReleaseKeptFiles();
  std::unique_ptr<JoinableThread> remover;
  std::unique_ptr<InstallJournal> completed;
  {
    Locked held(lock_);
    remover = std::move(remover_);
    completed = std::move(completed_);
  }
  if (remover != nullptr) remover->Join();
  if (completed != nullptr) completed->RemoveBackups();
  Locked held(lock_);
  // The caller that took the thread has joined it by now, so nothing uses this journal any more.
  if (remover != nullptr) removing_.reset();
}
