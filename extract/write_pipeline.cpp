#include "extract/write_pipeline.h"

#include <algorithm>
#include <utility>

#include "extract/extract_archive.h"
#include "platform/files.h"

namespace {

// Windows compares names without regard to ASCII case; a key that folds
// more than it needs to only makes a later entry wait for a close.
std::string ClosingKey(const std::string& target) {
  std::string key = target;
  for (char& byte : key) {
    if (byte >= 'A' && byte <= 'Z') byte = static_cast<char>(byte - 'A' + 'a');
  }
  return key;
}

}  // namespace

size_t WritePipeline::CloserCount() { return std::max<size_t>(4, 2 * ProcessorCount()); }

WritePipeline::WritePipeline()
    : bufferStorage_(new unsigned char[kBufferCount * ZipReader::kWriteBufferSize]),
      finished_(kMaxEntriesInFlight, false),
      closerCount_(CloserCount()) {
  for (size_t i = 0; i < kBufferCount; ++i) {
    freeBuffers_.push_back(bufferStorage_.get() + i * ZipReader::kWriteBufferSize);
  }
  started_ = writer_.Start(&WriterMain, this, kThreadStack);
  for (size_t i = 0; started_ && i < closerCount_; ++i) {
    closers_.push_back(std::make_unique<JoinableThread>());
    started_ = closers_.back()->Start(&CloserMain, this, kThreadStack);
  }
}

WritePipeline::~WritePipeline() {
  Drain();
  {
    Locked held(lock_);
    ending_ = true;
  }
  writerWakes_.WakeAll();
  closerWakes_.WakeAll();
  writer_.Join();
  for (auto& closer : closers_) closer->Join();
}

// --- the calling thread ------------------------------------------------------

bool WritePipeline::Admit(int32_t index) {
  if (index - completedThrough_.load() < kMaxEntriesInFlight) return failed_ < 0;
  // The entries held back here must reach the writer to finish. Then a
  // quarter of the bound must finish before the walk goes on, so that this
  // thread is not woken for every single entry.
  Flush();
  Locked held(lock_);
  callerAwaits_ = index - kMaxEntriesInFlight * 3 / 4;
  while (failed_ < 0 && completedThrough_ <= callerAwaits_) callerWakes_.Wait(lock_);
  callerAwaits_ = -1;
  return failed_ < 0;
}

void WritePipeline::Flush() {
  if (outgoing_.empty()) return;
  {
    Locked held(lock_);
    for (Task& task : outgoing_) {
      if (task.index >= 0) handedOver_ = task.index + 1;
      tasks_.push_back(std::move(task));
    }
    busy_ += outgoing_.size();
  }
  outgoing_.clear();
  outgoingData_ = 0;
  writerWakes_.WakeOne();
}

void WritePipeline::HandOverFolder(int32_t index, const std::string& target) {
  Queue(Task{TaskKind::kFolder, index, target, {}, nullptr, 0, false});
  if (outgoing_.size() >= kBatchTasks) Flush();
}

void WritePipeline::HandOverFile(int32_t index, const std::string& target,
                                 const ZipEntryInfo& entry) {
  const FileFacts facts{entry.fileAttributes, entry.creationTime, entry.accessTime,
                        entry.writeTime};
  Queue(Task{TaskKind::kCreate, index, target, facts, nullptr, 0, false});
}

void WritePipeline::EndFile(bool dataComplete) {
  Queue(Task{TaskKind::kEnd, -1, {}, {}, nullptr, 0, dataComplete});
  if (outgoing_.size() >= kBatchTasks || !dataComplete) Flush();
}

// The free buffers are taken all at once, so that the lock is taken once
// for several small files.
unsigned char* WritePipeline::LendBuffer() {
  if (lentBuffers_.empty()) {
    {
      Locked held(lock_);
      if (failed_ < 0) lentBuffers_.swap(freeBuffers_);
    }
    if (lentBuffers_.empty()) {
      // The buffers held back here must reach the writer to come back.
      Flush();
      Locked held(lock_);
      while (failed_ < 0 && freeBuffers_.empty()) callerWakes_.Wait(lock_);
      lentBuffers_.swap(freeBuffers_);
    }
  }
  if (failed_ >= 0 || lentBuffers_.empty()) return nullptr;
  unsigned char* buffer = lentBuffers_.back();
  lentBuffers_.pop_back();
  return buffer;
}

bool WritePipeline::Deliver(unsigned char* buffer, size_t size) {
  Queue(Task{TaskKind::kData, -1, {}, {}, buffer, size, false});
  // A large file's rounds go as they come, two at a time.
  if (++outgoingData_ >= 2) Flush();
  return failed_ < 0;
}

void WritePipeline::GiveBack(unsigned char* buffer) { lentBuffers_.push_back(buffer); }

int32_t WritePipeline::CompletedThrough() { return completedThrough_.load(); }

int32_t WritePipeline::Drain() {
  Flush();
  Locked held(lock_);
  while (busy_ > 0) callerWakes_.Wait(lock_);
  if (failed_ >= 0) UndoAfter(failed_);
  return failed_;
}

// --- shared state, with the lock held ----------------------------------------

void WritePipeline::Fail(int32_t index, FileFailure cause) {
  if (failed_ < 0 || index < failed_) {
    failed_ = index;
    failureCause_ = cause;
  }
  callerWakes_.WakeAll();
}

void WritePipeline::Complete(int32_t index) {
  finished_[static_cast<size_t>(index % kMaxEntriesInFlight)] = true;
  int32_t through = completedThrough_.load();
  while (through < handedOver_ && finished_[static_cast<size_t>(through % kMaxEntriesInFlight)]) {
    finished_[static_cast<size_t>(through % kMaxEntriesInFlight)] = false;
    ++through;
  }
  completedThrough_ = through;
  while (!made_.empty() && made_.front().index < through) made_.pop_front();
  if (through > callerAwaits_) callerWakes_.WakeAll();
}

// Later entries made before the failure was known: what was new goes again,
// files before the folders that hold them. A file that replaced an older
// one stays as written.
void WritePipeline::UndoAfter(int32_t index) {
  for (auto made = made_.rbegin(); made != made_.rend(); ++made) {
    if (made->index <= index || !made->isNew) continue;
    if (made->isFolder) {
      RemoveEmptyFolder(made->target);
    } else {
      DeleteFilePath(made->target);
    }
  }
  made_.erase(std::remove_if(made_.begin(), made_.end(),
                             [index](const Made& made) { return made.index > index; }),
              made_.end());
}

// --- the writer ----------------------------------------------------------------

void WritePipeline::WriterMain(void* self) { static_cast<WritePipeline*>(self)->RunWriter(); }

void WritePipeline::RunWriter() {
  std::deque<Task> batch;
  for (;;) {
    {
      Locked held(lock_);
      while (tasks_.empty() && !ending_) writerWakes_.Wait(lock_);
      if (tasks_.empty()) return;
      batch.swap(tasks_);
    }
    const size_t done = batch.size();
    for (Task& task : batch) Process(task);
    batch.clear();
    FlushWriterBatch();
    Locked held(lock_);
    busy_ -= done;
    if (busy_ == 0) callerWakes_.WakeAll();
  }
}

void WritePipeline::Process(Task& task) {
  switch (task.kind) {
    case TaskKind::kFolder: {
      if (FailedAtOrBefore(task.index)) return;
      const bool existed = PathExists(task.target);
      const bool made = existed || CreateFolderPath(task.target);
      const FileFailure cause = made ? FileFailure::kNone : LastFileFailure();
      // What this batch made so far goes first: the undo list stays in
      // archive order.
      FlushWriterBatch();
      Locked held(lock_);
      if (!made) {
        Fail(task.index, cause);
        return;
      }
      made_.push_back(Made{task.index, task.target, !existed, true});
      Complete(task.index);
      return;
    }
    case TaskKind::kCreate:
      CreateFile(task);
      return;
    case TaskKind::kData: {
      // The failing file keeps what was written; a later one is not
      // written further once an earlier entry failed.
      if (currentOpen_ && !FailedAtOrBefore(currentIndex_ - 1) &&
          !current_.Write(task.buffer, task.size)) {
        const FileFailure cause = LastFileFailure();
        current_.Close();
        currentOpen_ = false;
        Locked held(lock_);
        Fail(currentIndex_, cause);
      }
      writtenBuffers_.push_back(task.buffer);
      return;
    }
    case TaskKind::kEnd:
      FinishFile(task.dataComplete);
      return;
  }
}

void WritePipeline::CreateFile(Task& task) {
  currentIndex_ = task.index;
  currentOpen_ = false;
  if (FailedAtOrBefore(task.index)) return;
  // The same name earlier in the archive: its handle must be closed before
  // the file can be opened again without sharing.
  std::string key = ClosingKey(task.target);
  if (MayBeClosing(key)) {
    FlushWriterBatch();
    Locked held(lock_);
    while (closing_.count(key) != 0) {
      writerAwaitsClose_ = true;
      writerWakes_.Wait(lock_);
      writerAwaitsClose_ = false;
    }
  }
  const FileFailure cause = CreateTarget(task.target, task.facts.attributes);
  if (cause != FileFailure::kNone) {
    Locked held(lock_);
    Fail(task.index, cause);
    return;
  }
  currentOpen_ = true;
  currentTarget_ = std::move(task.target);
  currentKey_ = std::move(key);
  currentFacts_ = task.facts;
  outgoingMade_.push_back(Made{task.index, currentTarget_, !current_.Replaced(), false});
}

// Most targets are new, and an existing file is replaced by the create
// itself; only a read-only, hidden or system file in the way refuses it, and
// only then are its attributes reset by path for a second try. Returns why
// the create failed in the end, kNone when it succeeded.
FileFailure WritePipeline::CreateTarget(const std::string& target, uint32_t attributes) {
  if (current_.Create(target, attributes)) return FileFailure::kNone;
  const FileFailure refused = LastFileFailure();
  if (refused != FileFailure::kAccessDenied || !SetNormalAttributes(target)) return refused;
  if (current_.Create(target, attributes)) return FileFailure::kNone;
  return LastFileFailure();
}

// The names whose entries are seen finished are forgotten first; most names
// are then not among those left, and need no lock.
bool WritePipeline::MayBeClosing(const std::string& key) {
  const int32_t through = completedThrough_.load();
  while (!handedNames_.empty() && handedNames_.front().first < through) {
    auto count = handedNameCounts_.find(handedNames_.front().second);
    if (--count->second == 0) handedNameCounts_.erase(count);
    handedNames_.pop_front();
  }
  return handedNameCounts_.count(key) != 0;
}

// The file's data ended: whole and checked, it goes to the closers; else it
// stays as far as written, closed here, with neither times nor new
// attributes.
void WritePipeline::FinishFile(bool dataComplete) {
  if (!currentOpen_) return;
  currentOpen_ = false;
  if (!dataComplete || FailedAtOrBefore(currentIndex_ - 1)) {
    current_.Close();
    if (!dataComplete) {
      // The archive's data was bad (or could not be read): not a fault of
      // the disk.
      Locked held(lock_);
      Fail(currentIndex_, FileFailure::kOther);
    }
    return;
  }
  ++handedNameCounts_[currentKey_];
  handedNames_.emplace_back(currentIndex_, currentKey_);
  outgoingCloses_.push_back(CloseTask{currentIndex_, std::move(current_), std::move(currentTarget_),
                                      std::move(currentKey_), currentFacts_});
}

void WritePipeline::FlushWriterBatch() {
  if (outgoingCloses_.empty() && outgoingMade_.empty() && writtenBuffers_.empty()) return;
  const size_t closes = outgoingCloses_.size();
  size_t wake = 0;
  {
    Locked held(lock_);
    for (Made& made : outgoingMade_) made_.push_back(std::move(made));
    for (CloseTask& close : outgoingCloses_) {
      ++closing_[close.key];
      closes_.push_back(std::move(close));
    }
    busy_ += closes;
    freeBuffers_.insert(freeBuffers_.end(), writtenBuffers_.begin(), writtenBuffers_.end());
    if (!writtenBuffers_.empty()) callerWakes_.WakeAll();
    // As many sleeping closers as there are closes, and no more: a woken
    // closer that finds nothing left has cost a switch for nothing.
    wake = std::min(closes, idleClosers_);
  }
  outgoingMade_.clear();
  outgoingCloses_.clear();
  writtenBuffers_.clear();
  for (size_t i = 0; i < wake; ++i) closerWakes_.WakeOne();
}

// --- the closers -----------------------------------------------------------------

void WritePipeline::CloserMain(void* self) { static_cast<WritePipeline*>(self)->RunCloser(); }

// Each closer takes its share of the waiting closes at once (at most
// eight), and reports them finished together.
void WritePipeline::RunCloser() {
  std::vector<CloseTask> share;
  std::vector<FileFailure> closed;  // kNone: closed
  for (;;) {
    {
      Locked held(lock_);
      while (closes_.empty() && !ending_) {
        ++idleClosers_;
        closerWakes_.Wait(lock_);
        --idleClosers_;
      }
      if (closes_.empty()) return;
      const size_t take = std::min<size_t>(8, closes_.size() / closerCount_ + 1);
      for (size_t i = 0; i < take; ++i) {
        share.push_back(std::move(closes_.front()));
        closes_.pop_front();
      }
    }
    for (CloseTask& close : share) {
      const bool normal = close.file.IsDisk() && close.file.SetTimesAndNormal(
                                                     close.facts.creationTime,
                                                     close.facts.accessTime, close.facts.writeTime);
      const bool ok = close.file.Close();
      closed.push_back(ok ? FileFailure::kNone : LastFileFailure());
      if (ok && !normal) SetNormalAttributes(close.target);
    }
    bool wakeWriter;
    {
      Locked held(lock_);
      wakeWriter = writerAwaitsClose_;
      for (size_t i = 0; i < share.size(); ++i) {
        auto closing = closing_.find(share[i].key);
        if (--closing->second == 0) closing_.erase(closing);
        if (closed[i] == FileFailure::kNone) {
          Complete(share[i].index);
        } else {
          Fail(share[i].index, closed[i]);
        }
      }
      busy_ -= share.size();
      if (busy_ == 0) callerWakes_.WakeAll();
    }
    if (wakeWriter) writerWakes_.WakeAll();
    share.clear();
    closed.clear();
  }
}
