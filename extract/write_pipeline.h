// The per-file work of an extraction, off the calling thread. The calling
// thread reads, inflates and checks each entry and hands over what is to be
// written; one writer thread creates the entries' folders and files in
// archive order and writes them, and a pool of closer threads sets each
// file's times, closes it and resets its attributes. On Windows a virus
// scanner checks a file when it is closed and the closing thread waits for
// it: spread over the pool, those waits overlap each other and the
// inflating.
//
// What callers and the disk see is what a one-thread extraction gives:
// entries finish in archive order as far as the calling thread can tell
// (CompletedThrough), a failure ends the extraction at the entry it belongs
// to, no later entry is created once it is known, and a later entry created
// before it was known (only a close fails that late) is removed again when
// it was new.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "extract/zip_entry_info.h"
#include "extract/zip_reader.h"
#include "platform/file_failure.h"
#include "platform/output_file.h"
#include "platform/sync.h"

class WritePipeline : private EntryDataSink {
 public:
  // The bounds of what is in flight, and so of the memory it takes: 32
  // buffers of the reader's round (8 MB of address space; a small file
  // touches only the pages it fills) keep the writer busy on large files
  // and let batches of small files wait; 256 entries handed over and not
  // yet finished let the closes of small files wait in parallel.
  // kThreadStack is what each background thread may grow its stack to (the
  // 32-bit installer's address space).
  static constexpr size_t kBufferCount = 32;
  static constexpr int32_t kMaxEntriesInFlight = 256;
  static constexpr size_t kThreadStack = 64 * 1024;
  // Small entries go to the writer in batches of about eight files (three
  // tasks each): a wake of a sleeping thread per file costs more than
  // writing a small file.
  static constexpr size_t kBatchTasks = 24;
  // Closer threads: two per processor, at least four. A scanner that checks
  // a file in another process leaves the closing thread waiting, not
  // working, and several waits overlap even on one processor; one that
  // works on the same processors gains nothing from more threads, and
  // loses little.
  static size_t CloserCount();

  WritePipeline();
  // Finishes what was handed over, then ends the threads.
  ~WritePipeline();
  WritePipeline(const WritePipeline&) = delete;
  WritePipeline& operator=(const WritePipeline&) = delete;

  // False when the threads could not be started: nothing can be written.
  bool Started() const { return started_; }

  // Waits until entry index may be handed over (within the in-flight
  // bound); false once a failure is known, when nothing more may be.
  bool Admit(int32_t index);
  // A directory entry: the folder at target, unless something exists there.
  void HandOverFolder(int32_t index, const std::string& target);
  // A file entry: created at target with the entry's attributes, filled
  // with the rounds delivered to DataSink, then finished by EndFile (true:
  // the data is whole and checked; false: it is kept as far as written,
  // with the attributes it was created with and without its times).
  void HandOverFile(int32_t index, const std::string& target, const ZipEntryInfo& entry);
  EntryDataSink& DataSink() { return *this; }
  void EndFile(bool dataComplete);

  // How many entries from the first on are finished: written, timed,
  // closed, attributes reset (folders: created).
  int32_t CompletedThrough();
  // Waits until everything handed over is finished or abandoned after a
  // failure. Then the first failing entry, or -1 when none failed; the new
  // files and folders of later entries are removed.
  int32_t Drain();
  // Why the first failing entry failed, after Drain.
  FileFailure FailureCause() const { return failureCause_; }

 private:
  enum class TaskKind { kFolder, kCreate, kData, kEnd };
  // What the writer and the closers need of a file entry: not its name.
  struct FileFacts {
    uint32_t attributes = 0;
    uint64_t creationTime = 0;
    uint64_t accessTime = 0;
    uint64_t writeTime = 0;
  };
  struct Task {
    TaskKind kind = TaskKind::kEnd;
    int32_t index = -1;
    std::string target;               // kFolder, kCreate
    FileFacts facts;                  // kCreate
    unsigned char* buffer = nullptr;  // kData
    size_t size = 0;                  // kData
    bool dataComplete = false;        // kEnd
  };
  struct CloseTask {
    int32_t index = -1;
    OutputFile file;
    std::string target;
    std::string key;  // the target's case-folded name (closing_)
    FileFacts facts;
  };
  // What the writer made for an entry, to remove it when a failure of an
  // earlier entry turns up after it was made.
  struct Made {
    int32_t index;
    std::string target;
    bool isNew;
    bool isFolder;
  };

  // EntryDataSink, on the calling thread.
  unsigned char* LendBuffer() override;
  bool Deliver(unsigned char* buffer, size_t size) override;
  void GiveBack(unsigned char* buffer) override;

  static void WriterMain(void* self);
  static void CloserMain(void* self);
  void RunWriter();
  void RunCloser();
  void Process(Task& task);
  void CreateFile(Task& task);
  FileFailure CreateTarget(const std::string& target, uint32_t attributes);
  void FinishFile(bool dataComplete);
  // The calling thread gathers tasks and hands them over together: one lock
  // and at most one wake of the writer per batch.
  void Queue(Task task) { outgoing_.push_back(std::move(task)); }
  void Flush();
  // The writer hands its closes, what it made and the buffers it wrote to
  // the others in batches, under one lock.
  void FlushWriterBatch();
  // Whether a file of this case-folded name may still wait for its close.
  bool MayBeClosing(const std::string& key);
  bool FailedAtOrBefore(int32_t index) const {
    const int32_t failed = failed_.load();
    return failed >= 0 && failed <= index;
  }
  // With the lock held.
  void Fail(int32_t index, FileFailure cause);
  void Complete(int32_t index);
  void UndoAfter(int32_t index);

  Lock lock_;
  Condition callerWakes_;  // buffers, completions, drained
  Condition writerWakes_;  // tasks, a close of the same target done
  Condition closerWakes_;  // close tasks
  std::deque<Task> tasks_;
  std::deque<CloseTask> closes_;
  std::vector<unsigned char*> freeBuffers_;
  std::unique_ptr<unsigned char[]> bufferStorage_;
  // Targets whose files wait for their close, by their case-folded path: a
  // later entry of the same name waits for the close before it replaces it.
  std::unordered_map<std::string, int> closing_;
  std::vector<bool> finished_;  // a ring over the entries in flight
  const size_t closerCount_;
  std::deque<Made> made_;
  int32_t handedOver_ = 0;                         // entries handed over so far
  std::atomic<int32_t> completedThrough_{0};       // written with the lock held
  std::atomic<int32_t> failed_{-1};                // written with the lock held
  FileFailure failureCause_ = FileFailure::kNone;  // failed_'s, with the lock held
  size_t busy_ = 0;                                // tasks and close tasks queued or being done
  bool ending_ = false;
  bool writerAwaitsClose_ = false;
  // Admit waits until completedThrough_ passes this; -1 when it does not
  // wait (every completion then wakes, which costs nothing without a waiter).
  int32_t callerAwaits_ = -1;
  size_t idleClosers_ = 0;  // closers waiting for work

  // The calling thread's tasks not yet handed over, and buffers it took.
  std::vector<Task> outgoing_;
  size_t outgoingData_ = 0;
  std::vector<unsigned char*> lentBuffers_;

  // The writer's own state, touched by the writer thread alone.
  std::vector<CloseTask> outgoingCloses_;
  std::vector<Made> outgoingMade_;
  std::vector<unsigned char*> writtenBuffers_;
  // The names handed to the closers whose entries were not yet seen
  // finished, oldest first, and how often each is among them.
  std::deque<std::pair<int32_t, std::string>> handedNames_;
  std::unordered_map<std::string, int> handedNameCounts_;
  OutputFile current_;
  int32_t currentIndex_ = -1;
  bool currentOpen_ = false;
  std::string currentTarget_;
  std::string currentKey_;
  FileFacts currentFacts_;

  bool started_ = false;
  JoinableThread writer_;
  std::vector<std::unique_ptr<JoinableThread>> closers_;
};
