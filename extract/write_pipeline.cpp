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

size_t WritePipeline::CloserCount() { return std::max<size_t>(2, ProcessorCount()); }

WritePipeline::WritePipeline()
    : bufferStorage_(new unsigned char[kBufferCount * ZipReader::kWriteBufferSize]),
      finished_(kMaxEntriesInFlight, false) {
  for (size_t i = 0; i < kBufferCount; ++i) {
    freeBuffers_.push_back(bufferStorage_.get() + i * ZipReader::kWriteBufferSize);
  }
  started_ = writer_.Start(&WriterMain, this, kThreadStack);
  for (size_t i = 0; started_ && i < CloserCount(); ++i) {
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

bool WritePipeline::Admit(int32_t index) {
  Locked held(lock_);
  while (failed_ < 0 && index - completedThrough_ >= kMaxEntriesInFlight) callerWakes_.Wait(lock_);
  return failed_ < 0;
}

void WritePipeline::Push(Task task) {
  {
    Locked held(lock_);
    ++busy_;
    tasks_.push_back(std::move(task));
  }
  writerWakes_.WakeOne();
}

void WritePipeline::HandOverFolder(int32_t index, const std::string& target) {
  {
    Locked held(lock_);
    handedOver_ = index + 1;
  }
  Push(Task{TaskKind::kFolder, index, target, {}, nullptr, 0, false});
}

void WritePipeline::HandOverFile(int32_t index, const std::string& target,
                                 const ZipEntryInfo& entry) {
  {
    Locked held(lock_);
    handedOver_ = index + 1;
  }
  Push(Task{TaskKind::kCreate, index, target, entry, nullptr, 0, false});
}

void WritePipeline::EndFile(bool dataComplete) {
  Push(Task{TaskKind::kEnd, -1, {}, {}, nullptr, 0, dataComplete});
}

unsigned char* WritePipeline::LendBuffer() {
  Locked held(lock_);
  while (failed_ < 0 && freeBuffers_.empty()) callerWakes_.Wait(lock_);
  if (failed_ >= 0) return nullptr;
  unsigned char* buffer = freeBuffers_.back();
  freeBuffers_.pop_back();
  return buffer;
}

bool WritePipeline::Deliver(unsigned char* buffer, size_t size) {
  Push(Task{TaskKind::kData, -1, {}, {}, buffer, size, false});
  Locked held(lock_);
  return failed_ < 0;
}

void WritePipeline::GiveBack(unsigned char* buffer) {
  Locked held(lock_);
  freeBuffers_.push_back(buffer);
}

int32_t WritePipeline::CompletedThrough() {
  Locked held(lock_);
  return completedThrough_;
}

int32_t WritePipeline::Drain() {
  Locked held(lock_);
  while (busy_ > 0) callerWakes_.Wait(lock_);
  if (failed_ >= 0) UndoAfter(failed_);
  return failed_;
}

void WritePipeline::Fail(int32_t index) {
  if (failed_ < 0 || index < failed_) failed_ = index;
  callerWakes_.WakeAll();
}

void WritePipeline::Complete(int32_t index) {
  finished_[static_cast<size_t>(index % kMaxEntriesInFlight)] = true;
  while (completedThrough_ < handedOver_ &&
         finished_[static_cast<size_t>(completedThrough_ % kMaxEntriesInFlight)]) {
    finished_[static_cast<size_t>(completedThrough_ % kMaxEntriesInFlight)] = false;
    ++completedThrough_;
  }
  while (!made_.empty() && made_.front().index < completedThrough_) made_.pop_front();
  callerWakes_.WakeAll();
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

void WritePipeline::WriterMain(void* self) { static_cast<WritePipeline*>(self)->RunWriter(); }
void WritePipeline::CloserMain(void* self) { static_cast<WritePipeline*>(self)->RunCloser(); }

void WritePipeline::RunWriter() {
  for (;;) {
    Task task;
    {
      Locked held(lock_);
      while (tasks_.empty() && !ending_) writerWakes_.Wait(lock_);
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    Process(task);
    {
      Locked held(lock_);
      --busy_;
      if (busy_ == 0) callerWakes_.WakeAll();
    }
  }
}

void WritePipeline::Process(Task& task) {
  switch (task.kind) {
    case TaskKind::kFolder: {
      {
        Locked held(lock_);
        if (FailedAtOrBefore(task.index)) return;
      }
      const bool existed = PathExists(task.target);
      const bool made = existed || CreateFolderPath(task.target);
      Locked held(lock_);
      if (!made) {
        Fail(task.index);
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
      bool write;
      {
        Locked held(lock_);
        write = currentOpen_ && !FailedAtOrBefore(currentIndex_ - 1);
      }
      // The failing file keeps what was written; a later one is not
      // written further once an earlier entry failed.
      if (write && !current_.Write(task.buffer, task.size)) {
        current_.Close();
        currentOpen_ = false;
        Locked held(lock_);
        Fail(currentIndex_);
      }
      Locked held(lock_);
      freeBuffers_.push_back(task.buffer);
      callerWakes_.WakeAll();
      return;
    }
    case TaskKind::kEnd: {
      if (!currentOpen_) return;
      currentOpen_ = false;
      bool abandon;
      {
        Locked held(lock_);
        abandon = !task.dataComplete || FailedAtOrBefore(currentIndex_ - 1);
        if (!task.dataComplete) Fail(currentIndex_);
      }
      if (abandon) {
        current_.Close();
        return;
      }
      CloseTask close{currentIndex_,        std::move(current_),        currentTarget_,
                      currentEntry_.creationTime, currentEntry_.accessTime, currentEntry_.writeTime};
      {
        Locked held(lock_);
        ++closing_[ClosingKey(currentTarget_)];
        ++busy_;
        closes_.push_back(std::move(close));
      }
      closerWakes_.WakeOne();
      return;
    }
  }
}

void WritePipeline::CreateFile(Task& task) {
  currentIndex_ = task.index;
  currentOpen_ = false;
  {
    Locked held(lock_);
    if (FailedAtOrBefore(task.index)) return;
    // The same name earlier in the archive: its handle must be closed
    // before the file can be opened again without sharing.
    const std::string key = ClosingKey(task.target);
    while (closing_.count(key) != 0) writerWakes_.Wait(lock_);
  }
  // A read-only file in the way could not be replaced.
  const bool existed = SetNormalAttributes(task.target);
  if (!current_.Create(task.target, task.entry.fileAttributes)) {
    Locked held(lock_);
    Fail(task.index);
    return;
  }
  currentOpen_ = true;
  currentTarget_ = std::move(task.target);
  currentEntry_ = std::move(task.entry);
  Locked held(lock_);
  made_.push_back(Made{task.index, currentTarget_, !existed, false});
}

void WritePipeline::RunCloser() {
  for (;;) {
    CloseTask close;
    {
      Locked held(lock_);
      while (closes_.empty() && !ending_) closerWakes_.Wait(lock_);
      if (closes_.empty()) return;
      close = std::move(closes_.front());
      closes_.pop_front();
    }
    if (close.file.IsDisk()) close.file.SetTimes(close.creationTime, close.accessTime, close.writeTime);
    const bool closed = close.file.Close();
    if (closed) SetNormalAttributes(close.target);
    {
      Locked held(lock_);
      const std::string key = ClosingKey(close.target);
      if (--closing_[key] == 0) closing_.erase(key);
      if (closed) {
        Complete(close.index);
      } else {
        Fail(close.index);
      }
      --busy_;
      if (busy_ == 0) callerWakes_.WakeAll();
    }
    writerWakes_.WakeAll();
  }
}
