#include "extract/advance_moves.h"

#include <utility>

#include "extract/write_pipeline.h"

void AdvanceMoves::Add(Move move) {
  at_[move.target] = planned_.size();
  planned_.push_back(Slot{std::move(move), false, false, false});
}

void AdvanceMoves::Start(const std::string& backupFolder, std::function<bool()> stop) {
  folder_ = backupFolder;
  stop_ = std::move(stop);
  if (planned_.empty()) return;
  thread_ = std::make_unique<JoinableThread>();
  if (!thread_->Start(&Run, this, WritePipeline::kThreadStack)) {
    thread_.reset();
    Run(this);
  }
}

// The lock is held through each rename, so that the writer, wanting that
// very file, waits for it to be in its backup; any other file it takes
// after one rename at most.
void AdvanceMoves::Run(void* self) {
  auto& moves = *static_cast<AdvanceMoves*>(self);
  for (Slot& planned : moves.planned_) {
    if (moves.stop_ && moves.stop_()) return;
    Locked held(moves.lock_);
    if (moves.ending_) return;
    if (planned.taken) continue;
    planned.taken = true;
    if (planned.move.file.MoveTo(moves.folder_ + planned.move.backup)) {
      planned.moved = true;
    } else {
      // Left for the writer, which opens it again by its name.
      planned.move.file.Close();
    }
  }
}

AdvanceMoves::Turn AdvanceMoves::Take(const std::string& target, Move& move) {
  const auto at = at_.find(target);
  if (at == at_.end()) return Turn::kNotPlanned;
  Locked held(lock_);
  Slot& planned = planned_[at->second];
  if (planned.given) return Turn::kNotPlanned;
  planned.given = true;
  if (planned.taken) return planned.moved ? Turn::kMoved : Turn::kFailed;
  planned.taken = true;
  move = std::move(planned.move);
  return Turn::kHandedOver;
}

std::vector<AdvanceMoves::Move> AdvanceMoves::Finish() {
  {
    Locked held(lock_);
    ending_ = true;
  }
  if (thread_ != nullptr) thread_->Join();
  thread_.reset();
  std::vector<Move> moved;
  for (Slot& planned : planned_) {
    if (planned.moved) moved.push_back(std::move(planned.move));
  }
  planned_.clear();
  at_.clear();
  return moved;
}
