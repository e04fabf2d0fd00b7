// What another program's handle does to the installation's record and its
// undo: a scanner, an indexer or a sync client that holds a file with
// delete sharing lets a delete succeed, but the name stays (and its folder)
// until it lets go; and Windows finds a file by its short name as well.
// Each holder here lets go only once the call under test has returned.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extract/extract_archive.h"
#include "extract/install_journal.h"
#include "platform/files.h"
#include "tests/host/zip_fixtures/zip_builder.h"
#include "tests/windows/extract_support/win_temp_folder.h"

namespace {

using namespace zip_fixtures;

// A file held open as a scanner holds it: reading, sharing everything.
class Holder {
 public:
  explicit Holder(const std::string& path)
      : handle_(CreateFileA(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~Holder() { LetGo(); }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  bool Holds() const { return handle_ != INVALID_HANDLE_VALUE; }
  void LetGo() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

class HeldFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CreateDirectoryA(destination_.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(backups_.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((backups_ + "\\0").c_str(), nullptr));
  }
  // The record an earlier run left: lines, and the backups' contents.
  void Leave(const std::string& journal) {
    ASSERT_TRUE(WriteBytes(backups_ + "\\journal", journal));
  }
  InstallJournal::Found Recover(std::vector<std::string>& unrestored) {
    return InstallJournal::RecoverInterrupted(destination_, unrestored);
  }

  TempFolder folder_;
  std::string destination_ = folder_ / "BrivonaJuniper";
  std::string backups_ = destination_ + "\\" + InstallJournal::kBackupFolderName;
};

// A completed installation's backups go; one still held keeps its name and
// its shard folder, and the record stays to say what they are, so that the
// next installation finishes the removal instead of refusing the folder.
TEST_F(HeldFilesTest, ABackupStillListedAfterItsRemovalStaysRecorded) {
  ASSERT_TRUE(WriteBytes(backups_ + "\\0\\0", "old a"));
  ASSERT_TRUE(WriteBytes(backups_ + "\\0\\1", "old b"));
  ASSERT_TRUE(WriteBytes(destination_ + "\\a.txt", "new a"));
  ASSERT_TRUE(WriteBytes(destination_ + "\\b.txt", "new b"));
  Leave("B\t0\\0\ta.txt\nB\t0\\1\tb.txt\nC\n");
  Holder scanner(backups_ + "\\0\\1");
  ASSERT_TRUE(scanner.Holds());
  std::vector<std::string> unrestored;
  EXPECT_EQ(Recover(unrestored), InstallJournal::Found::kRecord);
  EXPECT_TRUE(unrestored.empty());
  EXPECT_EQ(InstallJournal::Inspect(destination_), InstallJournal::Found::kRecord);
  EXPECT_EQ(ReadBytes(backups_ + "\\journal"), "R\t0\\1\n");
  scanner.LetGo();
  EXPECT_EQ(Recover(unrestored), InstallJournal::Found::kRecord);
  EXPECT_FALSE(PathExists(backups_));
  EXPECT_EQ(ReadBytes(destination_ + "\\a.txt"), "new a");
  EXPECT_EQ(ReadBytes(destination_ + "\\b.txt"), "new b");
}

// An undo puts a replaced file back over the new one at its name; a held
// new file cannot be replaced, and deleted it would keep the name: it is
// renamed into the backup folder first, and the original takes its name.
TEST_F(HeldFilesTest, AnUndoPutsTheOriginalBackOverAHeldNewFile) {
  ASSERT_TRUE(WriteBytes(backups_ + "\\0\\0", "old a"));
  ASSERT_TRUE(WriteBytes(destination_ + "\\a.txt", "new a"));
  ASSERT_TRUE(WriteBytes(destination_ + "\\c.txt", "new c"));
  Leave("B\t0\\0\ta.txt\nF\ta.txt\nF\tc.txt\n");
  Holder scannerA(destination_ + "\\a.txt");
  Holder scannerC(destination_ + "\\c.txt");
  ASSERT_TRUE(scannerA.Holds() && scannerC.Holds());
  std::vector<std::string> unrestored;
  EXPECT_EQ(Recover(unrestored), InstallJournal::Found::kRecord);
  EXPECT_TRUE(unrestored.empty());
  EXPECT_EQ(ReadBytes(destination_ + "\\a.txt"), "old a");
  // What still stays is the record's, and the folder is not refused.
  EXPECT_NE(InstallJournal::Inspect(destination_), InstallJournal::Found::kUntrusted);
  scannerA.LetGo();
  scannerC.LetGo();
  EXPECT_EQ(Recover(unrestored), InstallJournal::Found::kRecord);
  EXPECT_TRUE(unrestored.empty());
  EXPECT_EQ(ReadBytes(destination_ + "\\a.txt"), "old a");
  EXPECT_FALSE(PathExists(destination_ + "\\c.txt"));
  EXPECT_FALSE(PathExists(backups_));
}

// A payload name that is another file's short name is that file's second
// name to Windows: the installation must not take that file for its own.
TEST(ShortNames, AnotherFilesShortNameIsNotTakenForIt) {
  TempFolder folder;
  const std::string destination = folder / "product";
  ASSERT_TRUE(CreateDirectoryA(destination.c_str(), nullptr));
  const std::string longPath = destination + "\\ABCDEFGHIJ.txt";
  ASSERT_TRUE(WriteBytes(longPath, "the user's"));
  char shortPath[MAX_PATH] = {};
  ASSERT_NE(GetShortPathNameA(longPath.c_str(), shortPath, MAX_PATH), 0u);
  // Every level of the path has its short name; the file's is the last.
  const std::string shortFull = shortPath;
  const std::string shortName = shortFull.substr(shortFull.rfind('\\') + 1);
  ASSERT_NE(shortName, "ABCDEFGHIJ.txt") << "the system made no short name";
  const std::string archive = folder / "tool.zip";
  ASSERT_TRUE(WriteBytes(
      archive,
      BuildZip({FileEntry("first.txt", "1"), FileEntry(shortName, "the payload's")}).bytes));
  ExtractionFailure failure;
  EXPECT_EQ(ExtractArchiveWithSink(archive.c_str(), destination.c_str(), nullptr, nullptr, nullptr,
                                   &failure, false),
            0);
  EXPECT_EQ(failure.target, destination + "\\" + shortName);
  EXPECT_EQ(ReadBytes(longPath), "the user's");
  EXPECT_FALSE(PathExists(destination + "\\first.txt"));
  EXPECT_FALSE(PathExists(destination + "\\" + InstallJournal::kBackupFolderName));
}

}  // namespace
