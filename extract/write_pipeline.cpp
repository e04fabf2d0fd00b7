#include "extract/write_pipeline.h"

#include <algorithm>
#include <utility>

#include "extract/extract_archive.h"
#include "platform/files.h"

namespace {

// Tasks the writer takes at once.
constexpr size_t kWriterBatch = 64;
// Tasks waiting for the writer, of all lanes together: each lane fills it
// only as far as its buffers and the entries in flight allow.
constexpr size_t kQueuedTasks = 1024;
// Closes a closer takes at once. Cheap closes are mostly one closer's, and
// a larger batch takes the ledger's lock less often: on many small files 16
// left a fifth fewer thread switches than 8 (docs/benchmarks.md).
constexpr size_t kCloserBatch = 16;
// Small entries go to the writer about eight files at a time (three tasks
// each): a wake of a sleeping writer per file costs more than writing a
// small file.
constexpr size_t kOutgoingTasks = 24;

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

size_t WritePipeline::CloserCount() {
  return std::min<size_t>(16, std::max<size_t>(4, 2 * ProcessorCount()));
}

int32_t WritePipeline::LaneCount(uint64_t dataBytes, int32_t entries) {
  if (entries <= 0 || dataBytes / static_cast<uint64_t>(entries) < kLaneEntryBytes) return 1;
  return static_cast<int32_t>(std::min<unsigned>(4, ProcessorCount()));
}

size_t WritePipeline::LaneBuffers(int32_t lanes) {
  return std::max<size_t>(4, kBufferCount / static_cast<size_t>(std::max(lanes, 1)));
}

WritePipeline::Lane::Lane(WritePipeline& owner, size_t buffers)
    : pipeline(owner),
      freeBuffers(buffers),
      storage(new unsigned char[buffers * ZipReader::kWriteBufferSize]) {
  std::vector<unsigned char*> all;
  for (size_t i = 0; i < buffers; ++i)
    all.push_back(storage.get() + i * ZipReader::kWriteBufferSize);
  freeBuffers.PushAll(all);
}

WritePipeline::WritePipeline(InstallJournal& journal, int32_t wantedLanes, LaneRoutine routine,
                             void* context)
    : finished_(kMaxEntriesInFlight, false),
      tasks_(kQueuedTasks),
      closes_(kMaxEntriesInFlight),
      journal_(journal),
      laneRoutine_(routine),
      laneContext_(context) {
  // Whatever does not start is done by the thread that would have handed it
  // over: the writer's work by the calling thread (then alone), the closes
  // by the writer, a lane's entries by fewer lanes. The writer reads the
  // closers and the lanes only once the lanes are known, which the ledger's
  // lock orders after this.
  writerStarted_ = writer_.Start(&WriterMain, this, kThreadStack);
  const size_t closers = CloserCount();
  for (size_t i = 0; i < closers; ++i) {
    auto closer = std::make_unique<JoinableThread>();
    if (!closer->Start(&CloserMain, this, kThreadStack)) break;
    closers_.push_back(std::move(closer));
  }
  const int32_t wanted = writerStarted_ && routine != nullptr ? std::max(wantedLanes, 1) : 1;
  for (int32_t lane = 0; lane < wanted; ++lane) {
    lanes_.push_back(std::make_unique<Lane>(*this, LaneBuffers(wanted)));
  }
  laneStarts_.resize(static_cast<size_t>(wanted));
  int32_t started = 1;
  for (; started < wanted; ++started) {
    laneStarts_[static_cast<size_t>(started)] = LaneStart{this, started};
    auto thread = std::make_unique<JoinableThread>();
    if (!thread->Start(&LaneMain, &laneStarts_[static_cast<size_t>(started)], kThreadStack)) break;
    laneThreads_.push_back(std::move(thread));
  }
  // The lanes that did not start hand nothing over.
  lanes_.resize(static_cast<size_t>(started));
  Locked held(lock_);
  laneCount_ = started;
  lanesHandingOver_ = started;
  changed_.WakeAll();
}

WritePipeline::~WritePipeline() { Finish(); }

// A lane thread begins once every lane was started and the lanes are known.
void WritePipeline::LaneMain(void* start) {
  const LaneStart& self = *static_cast<LaneStart*>(start);
  WritePipeline& pipeline = *self.pipeline;
  {
    Locked held(pipeline.lock_);
    while (pipeline.laneCount_ == 0) pipeline.changed_.Wait(pipeline.lock_);
  }
  pipeline.laneRoutine_(pipeline.laneContext_, pipeline, self.lane);
}

// --- the lanes ---------------------------------------------------------------

int32_t WritePipeline::TakeEntry(int32_t lane) {
  {
    Locked held(lock_);
    if (failed_ >= 0) return -1;
    if (nextEntry_ - completedThrough_ < kMaxEntriesInFlight) return nextEntry_++;
  }
  return AsLaneWaits(*lanes_[static_cast<size_t>(lane)], [&] {
    Locked held(lock_);
    while (failed_ < 0 && nextEntry_ - completedThrough_ >= kMaxEntriesInFlight) {
      changed_.Wait(lock_);
    }
    return failed_ < 0 ? nextEntry_++ : -1;
  });
}

bool WritePipeline::WaitFinished(int32_t index) {
  return AsLaneWaits(*lanes_[0], [&] {
    Locked held(lock_);
    while (failed_ < 0 && completedThrough_ <= index) changed_.Wait(lock_);
    return completedThrough_ > index;
  });
}

int32_t WritePipeline::CompletedThrough() {
  Locked held(lock_);
  return completedThrough_;
}

void WritePipeline::Flush(Lane& lane) {
  if (lane.outgoing.empty()) return;
  lane.outgoingData = 0;
  if (writerStarted_) {
    tasks_.PushAll(lane.outgoing);
    return;
  }
  // No writer: one lane, whose tasks are carried out here and now.
  for (Task& task : lane.outgoing) Process(task);
  lane.outgoing.clear();
  HandOnWritten();
}

void WritePipeline::Queue(Lane& lane, Task task) {
  task.from = &lane;
  lane.outgoing.push_back(std::move(task));
}

void WritePipeline::HandOverFolder(int32_t lane, int32_t index, const std::string& target) {
  Lane& self = *lanes_[static_cast<size_t>(lane)];
  Queue(self, Task{TaskKind::kFolder, index, target, {}, nullptr, 0, false});
  if (self.outgoing.size() >= kOutgoingTasks) Flush(self);
}

bool WritePipeline::HandOverFile(int32_t lane, int32_t index, const std::string& target,
                                 const ZipEntryInfo& entry) {
  Lane& self = *lanes_[static_cast<size_t>(lane)];
  if (journal_.IsKept(target)) {
    Queue(self, Task{TaskKind::kKeep, index, {}, {}, nullptr, 0, false});
    if (self.outgoing.size() >= kOutgoingTasks) Flush(self);
    return false;
  }
  const FileFacts facts{entry.fileAttributes, entry.creationTime, entry.accessTime,
                        entry.writeTime};
  Queue(self, Task{TaskKind::kCreate, index, target, facts, nullptr, 0, false});
  self.delivering = index;
  return true;
}

EntryDataSink& WritePipeline::DataSink(int32_t lane) { return *lanes_[static_cast<size_t>(lane)]; }

void WritePipeline::EndFile(int32_t lane, bool dataComplete) {
  Lane& self = *lanes_[static_cast<size_t>(lane)];
  Queue(self, Task{TaskKind::kEnd, self.delivering, {}, {}, nullptr, 0, dataComplete});
  if (self.outgoing.size() >= kOutgoingTasks || !dataComplete) Flush(self);
}

void WritePipeline::FailEntry(int32_t lane, int32_t index) {
  Lane& self = *lanes_[static_cast<size_t>(lane)];
  Queue(self, Task{TaskKind::kFail, index, {}, {}, nullptr, 0, false});
  Flush(self);
}

void WritePipeline::LaneDone(int32_t lane) {
  Lane& self = *lanes_[static_cast<size_t>(lane)];
  if (self.done) return;
  self.done = true;
  Flush(self);
  bool last = false;
  {
    Locked held(lock_);
    last = --lanesHandingOver_ == 0;
    changed_.WakeAll();
  }
  // The writer takes what is queued, then ends.
  if (last) tasks_.Close();
}

// The free buffers are taken all at once, so that the lock is taken once
// for several small files.
unsigned char* WritePipeline::Lane::LendBuffer() {
  if (lent.empty()) {
    pipeline.AsLaneWaits(*this, [&] { return freeBuffers.PopUpTo(kBufferCount, lent); });
  }
  unsigned char* buffer = lent.back();
  lent.pop_back();
  return buffer;
}

// A large file's rounds go as they come, two at a time. Only a failure of
// this very entry, or a cancel, stops its copy: a file the writer began
// after an earlier entry failed is still finished whole.
bool WritePipeline::Lane::Deliver(unsigned char* buffer, size_t size) {
  pipeline.Queue(*this, Task{TaskKind::kData, delivering, {}, {}, buffer, size, false});
  if (++outgoingData < 2) return true;
  pipeline.Flush(*this);
  Locked held(pipeline.lock_);
  return pipeline.failed_ != delivering && !pipeline.cancelled_;
}

void WritePipeline::Lane::GiveBack(unsigned char* buffer) { lent.push_back(buffer); }

int32_t WritePipeline::Finish() {
  if (finishedAll_) return failed_;
  finishedAll_ = true;
  LaneDone(0);
  for (auto& thread : laneThreads_) thread->Join();
  if (writerStarted_) {
    writer_.Join();
  } else {
    EndCurrentFile(*lanes_[0], false);
    HandOnWritten();
  }
  closes_.Close();
  for (auto& closer : closers_) closer->Join();
  return failed_;
}

void WritePipeline::Cancel() {
  Locked held(lock_);
  cancelled_ = true;
  Fail(completedThrough_, FileFailure::kCancelled);
}

// --- the ledger, with its lock held ----------------------------------------

void WritePipeline::Fail(int32_t index, FileFailure cause) {
  if (failed_ < 0 || index < failed_) {
    failed_ = index;
    cause_ = cause;
  }
  changed_.WakeAll();
}

void WritePipeline::Complete(int32_t index) {
  finished_[static_cast<size_t>(index % kMaxEntriesInFlight)] = true;
  while (finished_[static_cast<size_t>(completedThrough_ % kMaxEntriesInFlight)]) {
    finished_[static_cast<size_t>(completedThrough_ % kMaxEntriesInFlight)] = false;
    ++completedThrough_;
  }
  changed_.WakeAll();
}

// --- the writer ----------------------------------------------------------------

void WritePipeline::WriterMain(void* self) { static_cast<WritePipeline*>(self)->RunWriter(); }

// Task batch after task batch, once the lanes are known, until every lane
// ended and everything it handed over is done.
void WritePipeline::RunWriter() {
  {
    Locked held(lock_);
    while (laneCount_ == 0) changed_.Wait(lock_);
  }
  std::vector<Task> taken;
  do {
    for (Task& task : taken) task.from->pending.push_back(std::move(task));
    taken.clear();
    while (Advance()) {
    }
  } while (AsWriterWaits([&] { return tasks_.PopUpTo(kWriterBatch, taken); }));
  // What is still pending cannot be carried out any more (no lane hands
  // over what it waits for); a file whose end never came stays as far as
  // written.
  for (auto& lane : lanes_) {
    EndCurrentFile(*lane, false);
    for (Task& task : lane->pending) {
      if (task.kind == TaskKind::kData) lane->written.push_back(task.buffer);
    }
    lane->pending.clear();
  }
  HandOnWritten();
}

// An entry begins with its first task (a folder, a create, a failure), in
// archive order; the rest of a file's tasks follow in its lane's order,
// whatever the other lanes' entries are at.
bool WritePipeline::Advance() {
  bool moved = false;
  for (auto& lane : lanes_) {
    while (!lane->pending.empty()) {
      Task& task = lane->pending.front();
      std::string key;
      if (task.kind == TaskKind::kFolder || task.kind == TaskKind::kCreate ||
          task.kind == TaskKind::kFail || task.kind == TaskKind::kKeep) {
        if (task.index != nextBegun_) break;
        if (task.kind == TaskKind::kCreate) {
          key = ClosingKey(task.target);
          // Its lane's end comes later: this lane waits, not the writer.
          if (HoldsOpen(key)) break;
        }
        ++nextBegun_;
      }
      Task next = std::move(task);
      lane->pending.pop_front();
      Process(next, std::move(key));
      moved = true;
    }
  }
  return moved;
}

bool WritePipeline::HoldsOpen(const std::string& key) const {
  for (const auto& lane : lanes_) {
    if (lane->open && lane->key == key) return true;
  }
  return false;
}

void WritePipeline::Process(Task& task, std::string key) {
  switch (task.kind) {
    case TaskKind::kFolder:
      MakeFolder(task);
      return;
    case TaskKind::kCreate:
      CreateFile(*task.from, task, key.empty() ? ClosingKey(task.target) : std::move(key));
      return;
    case TaskKind::kData:
      WriteData(*task.from, task);
      return;
    case TaskKind::kEnd:
      EndCurrentFile(*task.from, task.dataComplete);
      return;
    case TaskKind::kFail: {
      Locked held(lock_);
      Fail(task.index, FileFailure::kOther);
      return;
    }
    case TaskKind::kKeep: {
      // Kept before the extraction began: done, as a folder that exists.
      Locked held(lock_);
      if (!FailedBefore(task.index)) Complete(task.index);
      return;
    }
  }
}

void WritePipeline::MakeFolder(const Task& task) {
  {
    Locked held(lock_);
    if (FailedBefore(task.index)) return;
  }
  // Every level made goes in the journal, not only the entry's own: a
  // folder entry "a/b/" with no "a/" before it makes "a" too.
  std::vector<std::string> created;
  std::string relative;
  const bool made = journal_.MayRecord(task.target, relative) &&
                    (PathExists(task.target) || CreateFolderPath(task.target, &created));
  const FileFailure cause = made ? FileFailure::kNone : LastFileFailure();
  for (const std::string& level : created) journal_.FolderMade(level);
  Locked held(lock_);
  if (!made) {
    Fail(task.index, cause);
    return;
  }
  Complete(task.index);
}

void WritePipeline::CreateFile(Lane& lane, Task& task, std::string key) {
  lane.open = false;
  lane.index = task.index;
  if (!AwaitTurn(task.index, key)) return;
  const FileFailure cause = CreateTarget(lane.file, task.target, task.facts.attributes);
  Locked held(lock_);
  if (cause != FileFailure::kNone) {
    Fail(task.index, cause);
    return;
  }
  lane.open = true;
  lane.target = std::move(task.target);
  lane.key = std::move(key);
  lane.facts = task.facts;
}

// The same name earlier in the archive: its handle must be closed before the
// file can be opened again without sharing. Then whether entry index may
// still be created, asked after that wait: that close may have failed.
bool WritePipeline::AwaitTurn(int32_t index, const std::string& key) {
  {
    Locked held(lock_);
    if (closing_.count(key) == 0) return !FailedBefore(index);
  }
  // That close may still be among this thread's own.
  return AsWriterWaits([&] {
    Locked held(lock_);
    while (closing_.count(key) != 0) changed_.Wait(lock_);
    return !FailedBefore(index);
  });
}

// Most targets are new, and the create itself finds that out. A file in
// the way, whatever its attributes, is moved aside into the journal's
// backup folder first, to come back should the extraction not complete; a
// folder in the way stays, and the entry fails. Returns why the create
// failed in the end, kNone when it succeeded.
FileFailure WritePipeline::CreateTarget(OutputFile& file, const std::string& target,
                                        uint32_t attributes) {
  // The journal could not name it, so that no undo could remove it.
  std::string relative;
  if (!journal_.MayRecord(target, relative)) return FileFailure::kOther;
  // A target found in the way before the extraction began goes aside first,
  // through the handle that found it.
  if (journal_.HasOpenTarget(target)) {
    const FileFailure moved = journal_.MoveAside(target);
    if (moved != FileFailure::kNone) return moved;
  }
  bool exists = false;
  if (!file.CreateNew(target, attributes, exists)) {
    if (!exists) return LastFileFailure();
    const FileFailure moved = journal_.MoveAside(target);
    if (moved != FileFailure::kNone) return moved;
    if (!file.CreateNew(target, attributes, exists)) return LastFileFailure();
  }
  journal_.FileMade(relative);
  return FileFailure::kNone;
}

// A file once begun is written whole, whatever happened to other entries
// meanwhile; only its own failed write leaves it as far as written.
void WritePipeline::WriteData(Lane& lane, const Task& task) {
  if (lane.open && !lane.file.Write(task.buffer, task.size)) {
    const FileFailure cause = LastFileFailure();
    lane.file.Close();
    lane.open = false;
    Locked held(lock_);
    Fail(lane.index, cause);
  }
  lane.written.push_back(task.buffer);
}

// The file's data ended: whole and checked, it goes to the closers; else it
// stays as far as written, closed here, with neither times nor new
// attributes.
void WritePipeline::EndCurrentFile(Lane& lane, bool dataComplete) {
  if (!lane.open) return;
  lane.open = false;
  if (!dataComplete) {
    lane.file.Close();
    // The archive's data was bad (or could not be read): not a fault of
    // the disk.
    Locked held(lock_);
    Fail(lane.index, FileFailure::kOther);
    return;
  }
  {
    Locked held(lock_);
    ++closing_[lane.key];
  }
  writtenFiles_.push_back(CloseTask{lane.index, std::move(lane.file), std::move(lane.target),
                                    std::move(lane.key), lane.facts});
}

void WritePipeline::HandOnWritten() {
  for (auto& lane : lanes_) {
    if (!lane->written.empty()) lane->freeBuffers.PushAll(lane->written);
  }
  if (writtenFiles_.empty()) return;
  // Without closers the closes are this thread's own.
  if (closers_.empty()) {
    CloseFiles(writtenFiles_);
    writtenFiles_.clear();
    return;
  }
  closes_.PushAll(writtenFiles_);
}

// --- the closers -----------------------------------------------------------------

void WritePipeline::CloserMain(void* self) { static_cast<WritePipeline*>(self)->RunCloser(); }

// Each closer takes up to a batch of the waiting closes, and reports them
// finished together.
void WritePipeline::RunCloser() {
  std::vector<CloseTask> batch;
  while (closes_.PopUpTo(kCloserBatch, batch)) {
    CloseFiles(batch);
    batch.clear();
  }
}

void WritePipeline::CloseFiles(std::vector<CloseTask>& closes) {
  std::vector<FileFailure> closed;  // kNone: closed
  for (CloseTask& close : closes) {
    const bool normal = close.file.IsDisk() &&
                        close.file.SetTimesAndNormal(close.facts.creationTime,
                                                     close.facts.accessTime, close.facts.writeTime);
    const bool ok = close.file.Close();
    closed.push_back(ok ? FileFailure::kNone : LastFileFailure());
    if (ok && !normal) SetNormalAttributes(close.target);
  }
  Locked held(lock_);
  for (size_t i = 0; i < closes.size(); ++i) {
    auto closing = closing_.find(closes[i].key);
    if (--closing->second == 0) closing_.erase(closing);
    if (closed[i] == FileFailure::kNone) {
      Complete(closes[i].index);
    } else {
      Fail(closes[i].index, closed[i]);
    }
  }
  changed_.WakeAll();
}
