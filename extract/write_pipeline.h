// The per-file work of an extraction, spread over threads.
//
// Threads, and what each owns:
// - K lanes read, inflate and check the entries, each taking the next entry
//   no lane has taken yet (a large entry holds up one lane while the
//   others go on), each with its own reader of the archive
//   and its own buffers; lane 0 is the calling thread, which also
//   makes every report;
// - one writer creates the folders and files in archive order and writes
//   them; it owns the files it is writing, at most one per lane;
// - a pool of closers gives each written file its times and normal
//   attributes and closes it; each owns the files it took. Closers are
//   woken as the closes back up (bounded_queue.h): where closing is cheap
//   one closer keeps up while the others sleep, and a scanner that makes
//   each close slow brings them all in.
// Every hand-over is a BoundedQueue: the lanes' tasks to the writer (one
// queue for all, each task naming its lane), written files to the closers,
// written buffers back to their lane. One ledger under one lock records
// which entries are finished, the first failure and the targets whose close
// is still to come. What the writer makes and replaces goes into the
// extraction's journal (install_journal.h), the writer's own while the
// threads run.
// How the buffers are shared: each lane has kBufferCount / K of its own
// (at least 4), and a buffer goes back to its lane once the writer has
// written it. The writer begins entries in archive order (a folder made, a
// file created, a failure taken) but writes every begun file's rounds as
// they come, whichever lane delivers them: a lane ahead of an earlier,
// larger entry of another lane keeps its buffers moving and waits only for
// the writer's pace, for its entry's turn to begin, or for the close of an
// earlier file of the same name. A lane whose buffers all wait for the
// writer would otherwise stand still until the earlier entry is written
// whole, which left two lanes at the speed of one on archives of large
// entries (docs/benchmarks.md). Since entries begin in order but are
// written side by side, a failure found after an entry has begun (a write
// failing, its data bad, its close) may come after later entries have
// begun: those are written whole, as every begun file is, and the journal
// undoes them with the rest.
// Memory: kBufferCount buffers of the reader's round, kMaxEntriesInFlight
// entries handed over and not yet finished, one open file a lane.
// No deadlock: a closer waits only for work; the writer waits for any task,
// for room among the closes and for the close of an earlier file of the
// same name that it no longer holds, none of which waits on the writer in
// turn, and hands on what it wrote before each of these waits; a file of a
// name the writer still holds open on another lane waits in its lane's
// tasks, not in the writer, until that file ends. A lane waits with its own
// buffers only, and hands over every task it holds before it waits for a
// buffer, for room or for entries to finish; every task handed over can be
// carried out once the entries before it have begun, and those were handed
// over too. Both hand-overs are made by construction: every wait goes
// through AsLaneWaits or AsWriterWaits. A cancel is a failure like any
// other: it adds no wait.
// The queues are closed and the threads joined at the end; the caller undoes
// or keeps what the journal holds after that, with no lock held. A thread that cannot be started
// leaves its work to fewer lanes, down to the calling thread alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "extract/bounded_queue.h"
#include "extract/install_journal.h"
#include "extract/zip_entry_info.h"
#include "extract/zip_reader.h"
#include "platform/file_failure.h"
#include "platform/output_file.h"
#include "platform/sync.h"

class WritePipeline {
 public:
  // 32 buffers of the reader's round (8 MB of address space; a small file
  // touches only the pages it fills): with two lanes, 16 each, two batches
  // of small files; since the writer takes every lane's rounds as they
  // come, large entries need no more (16 and 64 in all measured the same);
  // 256 entries in flight let the closes of small files wait in parallel.
  // kThreadStack is what each background thread may grow its stack to:
  // Windows' own default of 1 MB, reserved, not committed. A virus
  // scanner's hooks inside the process run on the thread that creates or
  // closes a file, and no measurement of how deep they go would hold for
  // every scanner. At most 20 such threads reserve 20 MB of the 32-bit
  // installer's 2 GB of address space.
  static constexpr size_t kBufferCount = 32;
  static constexpr int32_t kMaxEntriesInFlight = 256;
  static constexpr size_t kThreadStack = 1024 * 1024;
  // Lanes: one per processor, at most four (each adds a reader of the
  // archive and splits the buffers further), and one alone for entries of
  // less than kLaneEntryBytes on average: for small files the lanes' hand-
  // overs cost more than their inflating saves (20,000 files of 3 KB took
  // 0.38 s with two lanes, 0.30 s with one).
  static constexpr uint64_t kLaneEntryBytes = 16384;
  static int32_t LaneCount(uint64_t dataBytes, int32_t entries);
  // The buffers each of lanes lanes has of its own.
  static size_t LaneBuffers(int32_t lanes);
  // Closers: two per processor, at least four, at most sixteen. A scanner
  // that checks a file in another process leaves the closing thread
  // waiting, not working, and several waits overlap even on one processor.
  static size_t CloserCount();

  // What a lane thread runs: routine(context, pipeline, lane), for the lanes
  // after the first; lane 0 is the caller's.
  using LaneRoutine = void (*)(void* context, WritePipeline& pipeline, int32_t lane);

  // Starts the writer, the closers and up to wantedLanes - 1 lane threads.
  // Every folder and file made, and every file moved aside to be replaced,
  // is noted in journal.
  explicit WritePipeline(InstallJournal& journal, int32_t wantedLanes = 1,
                         LaneRoutine routine = nullptr, void* context = nullptr);
  // Finish, if the caller did not.
  ~WritePipeline();
  WritePipeline(const WritePipeline&) = delete;
  WritePipeline& operator=(const WritePipeline&) = delete;

  // The next entry for lane to hand over, the first no lane has taken,
  // once it is within the in-flight bound; -1 once a failure is known:
  // nothing more is handed over. An entry past the archive's last is
  // taken like any other; the lane then hands over nothing more.
  int32_t TakeEntry(int32_t lane);
  // The hand-overs of lane, for the entries it took, in order.
  // A directory entry: the folder at target, unless something exists there.
  void HandOverFolder(int32_t lane, int32_t index, const std::string& target);
  // A file entry: created at target with the entry's attributes (a file
  // already there is moved aside first), filled with the rounds delivered
  // to DataSink, then ended by EndFile (true: the data is whole and
  // checked; false: the entry fails). Every round of an entry is
  // delivered, even once an earlier entry failed, unless the extraction is
  // cancelled. False when the journal kept the file at target: the entry
  // is done as it is, and wants no data.
  bool HandOverFile(int32_t lane, int32_t index, const std::string& target,
                    const ZipEntryInfo& entry);
  EntryDataSink& DataSink(int32_t lane);
  void EndFile(int32_t lane, bool dataComplete);
  // An entry that cannot be extracted (unreadable, or a name too long): it
  // fails when the writer comes to it.
  void FailEntry(int32_t lane, int32_t index);
  // The lane hands over nothing more.
  void LaneDone(int32_t lane);

  // How many entries from the first on are finished: written, timed,
  // normal and closed (folders: created).
  int32_t CompletedThrough();
  // Waits until entry index is finished; false when a failure came first.
  // The calling thread's (lane 0's).
  bool WaitFinished(int32_t index);

  // Ends the threads once everything handed over is done. Returns the
  // first failing entry, or -1; the journal then holds everything made.
  int32_t Finish();

  // From any thread, while the pipeline exists: the extraction stops as
  // soon as it can, even within a file, as if the first unfinished entry
  // had failed with FileFailure::kCancelled.
  void Cancel();
  // Why the first failing entry failed, after Finish.
  FileFailure FailureCause() const { return cause_; }

 private:
  enum class TaskKind { kFolder, kCreate, kData, kEnd, kFail, kKeep };
  // What the writer and the closers need of a file entry: not its name.
  struct FileFacts {
    uint32_t attributes = 0;
    uint64_t creationTime = 0;
    uint64_t accessTime = 0;
    uint64_t writeTime = 0;
  };
  struct Lane;
  struct Task {
    TaskKind kind = TaskKind::kEnd;
    int32_t index = -1;
    std::string target;               // kFolder, kCreate
    FileFacts facts;                  // kCreate
    unsigned char* buffer = nullptr;  // kData
    size_t size = 0;                  // kData
    bool dataComplete = false;        // kEnd
    Lane* from = nullptr;             // the lane that handed it over
  };
  struct CloseTask {
    int32_t index = -1;
    OutputFile file;
    std::string target;
    std::string key;  // the target's case-folded name
    FileFacts facts;
  };

  // One lane: its buffers, and what the writer keeps of it.
  struct Lane : EntryDataSink {
    Lane(WritePipeline& pipeline, size_t buffers);
    unsigned char* LendBuffer() override;
    bool Deliver(unsigned char* buffer, size_t size) override;
    void GiveBack(unsigned char* buffer) override;

    WritePipeline& pipeline;
    BoundedQueue<unsigned char*> freeBuffers;
    std::unique_ptr<unsigned char[]> storage;
    // The lane's own: tasks not yet handed over, buffers taken, the entry
    // whose data it delivers.
    std::vector<Task> outgoing;
    size_t outgoingData = 0;
    std::vector<unsigned char*> lent;
    int32_t delivering = -1;
    bool done = false;
    // The writer's own: tasks taken and not yet done, buffers written, and
    // the file of the lane's entry being written.
    std::deque<Task> pending;
    std::vector<unsigned char*> written;
    OutputFile file;
    bool open = false;
    int32_t index = -1;
    std::string target;
    std::string key;  // the target's case-folded name
    FileFacts facts;
  };
  struct LaneStart {
    WritePipeline* pipeline;
    int32_t lane;
  };

  // Every wait of a lane goes through AsLaneWaits, every wait of the writer
  // through AsWriterWaits: each first hands over what it holds (a lane its
  // gathered tasks, with the buffers in them, to the writer; the writer the
  // buffers it wrote back to their lanes and its written files to the
  // closers), so that what the wait is for can come about. This is the rule
  // the argument against a deadlock above rests on.
  template <typename Wait>
  auto AsLaneWaits(Lane& lane, const Wait& wait) {
    Flush(lane);
    return wait();
  }
  template <typename Wait>
  auto AsWriterWaits(const Wait& wait) {
    HandOnWritten();
    return wait();
  }

  // Hands the tasks the lane gathered to the writer, in one batch (or
  // carries them out when there is no writer thread).
  void Flush(Lane& lane);
  void Queue(Lane& lane, Task task);

  static void WriterMain(void* self);
  static void CloserMain(void* self);
  static void LaneMain(void* start);
  void RunWriter();
  // Carries out, lane by lane, every task taken that may be carried out
  // now; false when none could.
  bool Advance();
  // Whether the writer holds a file of this case-folded name open.
  bool HoldsOpen(const std::string& key) const;
  void RunCloser();
  void Process(Task& task, std::string key = std::string());
  void MakeFolder(const Task& task);
  void CreateFile(Lane& lane, Task& task, std::string key);
  bool AwaitTurn(int32_t index, const std::string& key);
  FileFailure CreateTarget(OutputFile& file, const std::string& target, uint32_t attributes);
  void WriteData(Lane& lane, const Task& task);
  void EndCurrentFile(Lane& lane, bool dataComplete);
  // Hands the writer's closes and written buffers on, in one batch each.
  void HandOnWritten();
  void CloseFiles(std::vector<CloseTask>& closes);

  // The ledger's operations, with its lock held.
  bool FailedBefore(int32_t index) const { return failed_ >= 0 && failed_ < index; }
  void Fail(int32_t index, FileFailure cause);
  void Complete(int32_t index);

  // The ledger.
  Lock lock_;
  Condition changed_;             // an entry finished or failed, a close came
  std::vector<bool> finished_;    // a ring over the entries in flight
  int32_t nextEntry_ = 0;         // the first entry no lane has taken
  int32_t lanesHandingOver_ = 0;  // lanes not yet done
  int32_t completedThrough_ = 0;
  int32_t failed_ = -1;
  FileFailure cause_ = FileFailure::kNone;
  bool cancelled_ = false;
  std::unordered_map<std::string, int>
      closing_;  // case-folded targets, files waiting for their close

  int32_t laneCount_ = 0;  // set under the lock once the lanes started

  // The hand-overs.
  std::vector<std::unique_ptr<Lane>> lanes_;
  BoundedQueue<Task> tasks_;
  BoundedQueue<CloseTask> closes_;

  // The writer's own (the calling thread's when there is no writer), with
  // each lane's pending tasks and open file.
  InstallJournal& journal_;
  int32_t nextBegun_ = 0;  // the first entry whose first task is to come
  std::vector<CloseTask> writtenFiles_;

  bool finishedAll_ = false;
  bool writerStarted_ = false;
  JoinableThread writer_;
  std::vector<std::unique_ptr<JoinableThread>> closers_;
  LaneRoutine laneRoutine_ = nullptr;
  void* laneContext_ = nullptr;
  std::vector<LaneStart> laneStarts_;
  std::vector<std::unique_ptr<JoinableThread>> laneThreads_;
};
