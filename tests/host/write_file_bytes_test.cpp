// Staging's write: a write that fails part-way (the volume full) leaves no
// partly written file behind, whether it replaced one or made one new.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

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

}  // namespace
