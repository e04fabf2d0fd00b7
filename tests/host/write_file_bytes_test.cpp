// Staging's write: a write that fails part-way (the volume full) or is
// stopped between its pieces leaves no partly written file behind, whether
// it replaced one or made one new.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/host/zip_fixtures/temp_folder.h"

namespace {

using namespace zip_fixtures;

// Writes size bytes to path in a child whose files may not grow past limit;
// the child's exit code is 1 when the write succeeded, 0 when it failed.
int WriteInChild(const std::string& path, size_t size, rlim_t limit, WriteMode mode) {
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit cap = {limit, limit};
    setrlimit(RLIMIT_FSIZE, &cap);
    const std::string bytes(size, 'p');
    _exit(WriteFileBytes(WindowsPath(path), bytes.data(), bytes.size(), mode) ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(WriteFileBytes, AWriteCutShortLeavesNoPartOfTheFile) {
  for (const WriteMode mode : {WriteMode::kReplace, WriteMode::kCreateNew}) {
    SCOPED_TRACE(mode == WriteMode::kReplace ? "replacing" : "made new");
    TempFolder folder;
    const std::string path = folder / "tool.zip";
    if (mode == WriteMode::kReplace) WriteBytes(path, "an earlier run's");
    EXPECT_EQ(WriteInChild(path, 100000, 40000, mode), 0);
    EXPECT_FALSE(PathExists(WindowsPath(path)));
    EXPECT_EQ(WriteInChild(path, 1000, 40000, mode), 1);
    EXPECT_EQ(ReadBytes(path), std::string(1000, 'p'));
  }
}

// Each piece as the writer saw it, and how often the stop was asked.
struct PieceRecord {
  std::vector<size_t> pieces;
  int asked = 0;
};

TEST(WriteInPieces, AsksTheStopBeforeEachPieceAndEndsAtAStopOrAFailure) {
  const struct Case {
    const char* what;
    size_t size, pieceSize;
    int stopAtAsk;  // the ask that says stop; 0: never
    int failPiece;  // the piece (from 1) that fails; 0: none
    WriteOutcome outcome;
    std::vector<size_t> pieces;
    int asked;
  } cases[] = {
      {"whole pieces and the rest", 10, 4, 0, 0, WriteOutcome::kWritten, {4, 4, 2}, 3},
      {"a stop before the third piece", 10, 4, 3, 0, WriteOutcome::kStopped, {4, 4}, 3},
      {"a stop before anything", 10, 4, 1, 0, WriteOutcome::kStopped, {}, 1},
      {"the second piece fails", 10, 4, 0, 2, WriteOutcome::kFailed, {4, 4}, 2},
      {"no piece size: one write", 10, 0, 0, 0, WriteOutcome::kWritten, {10}, 1},
      {"nothing to write", 0, 4, 0, 0, WriteOutcome::kWritten, {}, 0},
  };
  const std::string bytes(10, 'b');
  for (const Case& c : cases) {
    PieceRecord record;
    const WriteOutcome outcome = WriteInPieces(
        bytes.data(), c.size, c.pieceSize, [&] { return ++record.asked == c.stopAtAsk; },
        [&](const char* piece, size_t count) {
          EXPECT_EQ(piece, bytes.data() + 4 * record.pieces.size()) << c.what;
          record.pieces.push_back(count);
          return static_cast<int>(record.pieces.size()) != c.failPiece;
        });
    EXPECT_EQ(outcome, c.outcome) << c.what;
    EXPECT_EQ(record.pieces, c.pieces) << c.what;
    EXPECT_EQ(record.asked, c.asked) << c.what;
  }
}

TEST(WriteFileInPieces, AStopBetweenPiecesLeavesNoPartOfTheFile) {
  const std::string bytes = std::string(5000, 'p') + std::string(5000, 'q');
  for (const WriteMode mode : {WriteMode::kReplace, WriteMode::kCreateNew}) {
    SCOPED_TRACE(mode == WriteMode::kReplace ? "replacing" : "made new");
    TempFolder folder;
    const std::string path = folder / "tool.zip";
    if (mode == WriteMode::kReplace) WriteBytes(path, "an earlier run's");
    int asked = 0;
    EXPECT_EQ(WriteFileInPieces(WindowsPath(path), bytes.data(), bytes.size(), mode, 4096,
                                [&] { return ++asked == 2; }),
              WriteOutcome::kStopped);
    EXPECT_FALSE(PathExists(WindowsPath(path)));
    asked = 0;
    EXPECT_EQ(WriteFileInPieces(WindowsPath(path), bytes.data(), bytes.size(), mode, 4096,
                                [&] { return ++asked > 3; }),
              WriteOutcome::kWritten);
    EXPECT_EQ(ReadBytes(path), bytes);
    EXPECT_EQ(asked, 3);
  }
}

}  // namespace
