// The per-file work of an extraction, off the calling thread.
//
// Threads, and what each owns:
// - the calling thread reads, inflates and checks every entry in archive
//   order, hands each over and makes every report;
// - one writer creates the folders and files in archive order and writes
//   them; it owns the file it is writing;
// - a pool of closers gives each written file its times and normal
//   attributes and closes it; each owns the files it took.
// Every hand-over is a BoundedQueue: tasks to the writer, written files to
// the closers, written buffers back to the calling thread. One ledger under
// one lock records which entries are finished, the first failure, what was
// made (for the undo) and the targets whose close is still to come.
// Memory: kBufferCount buffers of the reader's round, kMaxEntriesInFlight
// entries handed over and not yet finished.
// No deadlock: a closer waits only for work; the writer waits for work, for
// room among the closes and for the close of an earlier file of the same
// name, all of which the closers give without waiting on anyone; the calling
// thread hands over every task it holds before it waits for a buffer or for
// entries to finish, which the writer and the closers then give.
// The queues are closed and the threads joined at the end; the undo runs
// after that, with no lock held. A thread that cannot be started leaves its
// work to the thread that hands it over, down to the calling thread alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "extract/bounded_queue.h"
#include "extract/zip_entry_info.h"
#include "extract/zip_reader.h"
#include "platform/file_failure.h"
#include "platform/output_file.h"
#include "platform/sync.h"

class WritePipeline : private EntryDataSink {
 public:
  // 32 buffers of the reader's round (8 MB of address space; a small file
  // touches only the pages it fills) keep the writer busy on large files;
  // 256 entries in flight let the closes of small files wait in parallel.
  // kThreadStack is what each background thread may grow its stack to (the
  // 32-bit installer's address space).
  static constexpr size_t kBufferCount = 32;
  static constexpr int32_t kMaxEntriesInFlight = 256;
  static constexpr size_t kThreadStack = 64 * 1024;
  // Closers: two per processor, at least four, at most sixteen. A scanner
  // that checks a file in another process leaves the closing thread
  // waiting, not working, and several waits overlap even on one processor.
  static size_t CloserCount();

  WritePipeline();
  // Finish, if the caller did not.
  ~WritePipeline();
  WritePipeline(const WritePipeline&) = delete;
  WritePipeline& operator=(const WritePipeline&) = delete;

  // Waits until entry index may be handed over (within the in-flight
  // bound); false once a failure is known: nothing more is handed over.
  bool Admit(int32_t index);
  // A directory entry: the folder at target, unless something exists there.
  void HandOverFolder(int32_t index, const std::string& target);
  // A file entry: created at target with the entry's attributes, filled
  // with the rounds delivered to DataSink, then ended by EndFile (true: the
  // data is whole and checked; false: the file stays as far as written,
  // with the attributes it was created with and without its times). Every
  // round of an entry is delivered, even once an earlier entry failed: a
  // file the writer began is finished whole.
  void HandOverFile(int32_t index, const std::string& target, const ZipEntryInfo& entry);
  EntryDataSink& DataSink() { return *this; }
  void EndFile(bool dataComplete);

  // How many entries from the first on are finished: written, timed,
  // normal and closed (folders: created).
  int32_t CompletedThrough();
  // Waits until entry index is finished; false when a failure came first.
  bool WaitFinished(int32_t index);

  // Ends the threads once everything handed over is done. Returns the
  // first failing entry, or -1; the new files and folders of later entries
  // are removed then.
  int32_t Finish();
  // Why the first failing entry failed, after Finish.
  FileFailure FailureCause() const { return cause_; }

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
    std::string key;  // the target's case-folded name
    FileFacts facts;
  };
  // What the writer made for an entry, for the undo.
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
  // Hands the tasks gathered on the calling thread to the writer, in one
  // batch (or carries them out when there is no writer thread).
  void Flush();

  static void WriterMain(void* self);
  static void CloserMain(void* self);
  void RunWriter();
  void RunCloser();
  void Process(Task& task);
  void MakeFolder(const Task& task);
  void CreateFile(Task& task);
  bool AwaitTurn(int32_t index, const std::string& key);
  FileFailure CreateTarget(const std::string& target, uint32_t attributes);
  void WriteData(const Task& task);
  void EndCurrentFile(bool dataComplete);
  // Hands the writer's closes and written buffers on, in one batch each.
  void HandOnWritten();
  void CloseFiles(std::vector<CloseTask>& closes);

  // The ledger's operations, with its lock held.
  bool FailedBefore(int32_t index) const { return failed_ >= 0 && failed_ < index; }
  void Fail(int32_t index, FileFailure cause);
  void Complete(int32_t index);
  // After every thread ended.
  void UndoAfter(int32_t index);

  // The ledger.
  Lock lock_;
  Condition changed_;           // an entry finished or failed, a close came
  std::vector<bool> finished_;  // a ring over the entries in flight
  int32_t completedThrough_ = 0;
  int32_t failed_ = -1;
  FileFailure cause_ = FileFailure::kNone;
  std::deque<Made> made_;  // of the entries not yet seen finished
  std::unordered_map<std::string, int>
      closing_;  // case-folded targets, files waiting for their close

  // The hand-overs.
  BoundedQueue<Task> tasks_;
  BoundedQueue<CloseTask> closes_;
  BoundedQueue<unsigned char*> freeBuffers_;
  std::unique_ptr<unsigned char[]> bufferStorage_;

  // The calling thread's own: tasks not yet handed over, buffers taken,
  // the entry whose data it delivers.
  std::vector<Task> outgoing_;
  size_t outgoingData_ = 0;
  std::vector<unsigned char*> lentBuffers_;
  int32_t deliveringIndex_ = -1;

  // The writer's own (the calling thread's when there is no writer).
  OutputFile current_;
  bool currentOpen_ = false;
  int32_t currentIndex_ = -1;
  std::string currentTarget_;
  std::string currentKey_;
  FileFacts currentFacts_;
  std::vector<CloseTask> writtenFiles_;
  std::vector<unsigned char*> writtenBuffers_;

  const size_t closerShares_;  // the closers meant to share the closes
  bool finishedAll_ = false;
  bool writerStarted_ = false;
  JoinableThread writer_;
  std::vector<std::unique_ptr<JoinableThread>> closers_;
};
