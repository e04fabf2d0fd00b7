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

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "extract/zip_entry_info.h"
#include "extract/zip_reader.h"
#include "platform/output_file.h"
#include "platform/sync.h"

class WritePipeline : private EntryDataSink {
 public:
  // The bounds of what is in flight, and so of the memory it takes: 8
  // buffers of the reader's round (2 MB) keep the writer busy on large
  // files; 256 entries handed over and not yet finished let the closes of
  // small files wait in parallel. kCloserStack is what each background
  // thread may grow its stack to (the 32-bit installer's address space).
  static constexpr size_t kBufferCount = 8;
  static constexpr int32_t kMaxEntriesInFlight = 256;
  static constexpr size_t kThreadStack = 64 * 1024;
  // Closer threads: one per processor, at least two, so that one waiting
  // close does not hold up the next on a one-processor machine.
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

 private:
  enum class TaskKind { kFolder, kCreate, kData, kEnd };
  struct Task {
    TaskKind kind = TaskKind::kEnd;
    int32_t index = -1;
    std::string target;              // kFolder, kCreate
    ZipEntryInfo entry;              // kCreate: attributes and times
    unsigned char* buffer = nullptr;  // kData
    size_t size = 0;                 // kData
    bool dataComplete = false;       // kEnd
  };
  struct CloseTask {
    int32_t index = -1;
    OutputFile file;
    std::string target;
    uint64_t creationTime = 0;
    uint64_t accessTime = 0;
    uint64_t writeTime = 0;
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
  void Push(Task task);
  // With the lock held.
  bool FailedAtOrBefore(int32_t index) const { return failed_ >= 0 && failed_ <= index; }
  void Fail(int32_t index);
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
  std::deque<Made> made_;
  int32_t handedOver_ = 0;      // entries handed over so far
  int32_t completedThrough_ = 0;
  int32_t failed_ = -1;
  size_t busy_ = 0;  // tasks and close tasks queued or being done
  bool ending_ = false;

  // The writer's own state, touched by the writer thread alone.
  OutputFile current_;
  int32_t currentIndex_ = -1;
  bool currentOpen_ = false;
  std::string currentTarget_;
  ZipEntryInfo currentEntry_;

  bool started_ = false;
  JoinableThread writer_;
  std::vector<std::unique_ptr<JoinableThread>> closers_;
};
