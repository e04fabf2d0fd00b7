// The replaced files moved aside on their own thread while the writer
// takes them as their entries come. Each ordering is forced: the thread's
// stop function waits at a given file until the test lets it go on.
#include "extract/advance_moves.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "tests/host/support/file_faults.h"
#include "tests/host/zip_fixtures/temp_folder.h"

namespace {

using namespace zip_fixtures;

// The thread's stop function: it counts the files the thread comes to,
// and before the one at `at` says so and waits until Open.
class Gate {
 public:
  explicit Gate(size_t at) : at_(at) {}
  bool Reached() {
    std::unique_lock<std::mutex> held(mutex_);
    if (calls_++ == at_) {
      reached_ = true;
      changed_.notify_all();
      changed_.wait(held, [this] { return open_; });
    }
    return stop_ && calls_ > at_;
  }
  void WaitUntilReached() {
    std::unique_lock<std::mutex> held(mutex_);
    changed_.wait(held, [this] { return reached_; });
  }
  // The thread goes on, or stops there when stop.
  void Open(bool stop) {
    std::lock_guard<std::mutex> held(mutex_);
    open_ = true;
    stop_ = stop;
    changed_.notify_all();
  }

 private:
  const size_t at_;
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t calls_ = 0;
  bool reached_ = false;
  bool open_ = false;
  bool stop_ = false;
};

// Four files f0.txt … f3.txt, each held open and planned to go to the
// backup folder's "0\<i>", in that order.
struct Planned {
  TempFolder work;
  std::string folder = work / "product";
  std::string backups = work / "product/~bk";
  AdvanceMoves moves;

  explicit Planned(size_t count = 4) {
    mkdir(folder.c_str(), 0755);
    mkdir(backups.c_str(), 0755);
    mkdir((backups + "/0").c_str(), 0755);
    for (size_t i = 0; i < count; ++i) {
      WriteBytes(File(i), "old " + std::to_string(i));
      AdvanceMoves::Move move{Target(i), "f" + std::to_string(i) + ".txt",
                              "0\\" + std::to_string(i), ReplacedFile()};
      EXPECT_EQ(move.file.Open(Target(i)), FileFailure::kNone);
      moves.Add(std::move(move));
    }
  }
  std::string File(size_t i) const { return folder + "/f" + std::to_string(i) + ".txt"; }
  std::string Target(size_t i) const { return WindowsPath(File(i)); }
  std::string Backup(size_t i) const { return backups + "/0/" + std::to_string(i); }
  void Start(Gate& gate) {
    moves.Start(WindowsPath(backups) + "\\", [&gate] { return gate.Reached(); });
  }
};

std::vector<std::string> BackupsOf(const std::vector<AdvanceMoves::Move>& moves) {
  std::vector<std::string> backups;
  for (const AdvanceMoves::Move& move : moves) backups.push_back(move.backup);
  return backups;
}

}  // namespace

// The thread has moved f0 and f1 when the writer comes: those it finds in
// their backups; f3 and f2, which the thread had not reached, it takes, and
// the thread, let go on, leaves them to it. Each turn is taken once.
TEST(AdvanceMoves, TheWriterTakesWhatTheThreadHasNotReachedAndFindsTheRestMoved) {
  Planned planned;
  Gate gate(2);
  planned.Start(gate);
  gate.WaitUntilReached();
  for (const size_t i : {3u, 2u}) {
    AdvanceMoves::Move move;
    ASSERT_EQ(planned.moves.Take(planned.Target(i), move), AdvanceMoves::Turn::kHandedOver) << i;
    EXPECT_EQ(move.backup, "0\\" + std::to_string(i));
    EXPECT_TRUE(move.file.IsOpen());
  }
  for (const size_t i : {1u, 0u}) {
    AdvanceMoves::Move move;
    EXPECT_EQ(planned.moves.Take(planned.Target(i), move), AdvanceMoves::Turn::kMoved) << i;
  }
  // A name that has no move, or whose turn was taken already (the same
  // name again later in the archive), is the writer's as any other.
  AdvanceMoves::Move other;
  EXPECT_EQ(planned.moves.Take(WindowsPath(planned.folder + "/other.txt"), other),
            AdvanceMoves::Turn::kNotPlanned);
  EXPECT_EQ(planned.moves.Take(planned.Target(0), other), AdvanceMoves::Turn::kNotPlanned);
  gate.Open(false);
  const std::vector<AdvanceMoves::Move> moved = planned.moves.Finish();
  EXPECT_EQ(BackupsOf(moved), (std::vector<std::string>{"0\\0", "0\\1"}));
  for (const AdvanceMoves::Move& move : moved) EXPECT_TRUE(move.file.IsOpen());
  for (size_t i = 0; i < 4; ++i) {
    const bool thread = i < 2;
    EXPECT_EQ(Exists(planned.File(i)), !thread) << i;
    EXPECT_EQ(ReadBytes(thread ? planned.Backup(i) : planned.File(i)), "old " + std::to_string(i));
  }
}

// A stop (the window closed) ends the moving where it is: what was not
// moved stays where it was.
TEST(AdvanceMoves, AStopLeavesTheFilesNotMovedWhereTheyWere) {
  Planned planned;
  Gate gate(1);
  planned.Start(gate);
  gate.WaitUntilReached();
  gate.Open(true);
  EXPECT_EQ(BackupsOf(planned.moves.Finish()), (std::vector<std::string>{"0\\0"}));
  for (size_t i = 1; i < 4; ++i) EXPECT_EQ(ReadBytes(planned.File(i)), "old " + std::to_string(i));
  EXPECT_FALSE(Exists(planned.Backup(1)));
}

// A rename the system refuses leaves that file where it was, let go, for
// the writer to open again by its name; the thread goes on with the next.
// In a child process, whose renames to "1" are refused.
TEST(AdvanceMoves, ARefusedRenameLeavesThatFileToTheWriterAndTheNextGoes) {
  Planned planned;
  const pid_t child = fork();
  if (child == 0) {
    alarm(60);  // a hang ends as a failure, not as a stuck test
    RefuseRenamesTo("1", EACCES);
    Gate gate(3);
    planned.Start(gate);
    gate.WaitUntilReached();
    AdvanceMoves::Move move;
    const bool failed = planned.moves.Take(planned.Target(1), move) == AdvanceMoves::Turn::kFailed;
    const bool next = planned.moves.Take(planned.Target(2), move) == AdvanceMoves::Turn::kMoved;
    gate.Open(true);
    const bool moved =
        BackupsOf(planned.moves.Finish()) == std::vector<std::string>{"0\\0", "0\\2"};
    _exit(failed && next && moved ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(ReadBytes(planned.File(1)), "old 1");
  EXPECT_FALSE(Exists(planned.Backup(1)));
  EXPECT_EQ(ReadBytes(planned.Backup(2)), "old 2");
  EXPECT_EQ(ReadBytes(planned.File(3)), "old 3");
}
