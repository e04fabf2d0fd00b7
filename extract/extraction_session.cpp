#include "extract/extraction_session.h"

#include "extract/write_pipeline.h"

ExtractionSession::~ExtractionSession() { FinishBackupRemoval(); }

void ExtractionSession::RequestCancel() {
  Locked held(lock_);
  cancelRequested_ = true;
  if (pipeline_ != nullptr) pipeline_->Cancel();
}

bool ExtractionSession::CancelRequested() {
  Locked held(lock_);
  return cancelRequested_;
}

void ExtractionSession::Attach(WritePipeline* pipeline) {
  Locked held(lock_);
  pipeline_ = pipeline;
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

void ExtractionSession::KeepForRemoval(std::unique_ptr<InstallJournal> journal) {
  FinishBackupRemoval();
  Locked held(lock_);
  completed_ = std::move(journal);
}

// The thread owns removing_ until it is joined.
void ExtractionSession::RemoveBackups(void* self) {
  auto& session = *static_cast<ExtractionSession*>(self);
  if (session.waitFirst_ != nullptr) session.waitFirst_();
  session.removing_->RemoveBackups();
}

// Without a thread the removal waits for FinishBackupRemoval.
void ExtractionSession::BeginBackupRemoval(void (*waitFirst)()) {
  Locked held(lock_);
  if (completed_ == nullptr || remover_ != nullptr) return;
  waitFirst_ = waitFirst;
  removing_ = std::move(completed_);
  remover_ = std::make_unique<JoinableThread>();
  if (!remover_->Start(&RemoveBackups, this, WritePipeline::kThreadStack)) {
    remover_.reset();
    completed_ = std::move(removing_);
  }
}

void ExtractionSession::FinishBackupRemoval() {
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
  if (remover != nullptr) removing_.reset();
}
