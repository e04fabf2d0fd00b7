// A file whose content is already the payload's, kept through the Windows
// interfaces: the same file (its file index unchanged), given the entry's
// times and normal attributes through the handle that read it, and its own
// given back by an undo; also while another program runs it (holds it for
// reading, sharing reading and deleting), as a repair of a running product.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "extract/extract_archive.h"
#include "extract/extraction_session.h"
#include "extract/install_journal.h"
#include "extract/kept_file.h"
#include "platform/file_times.h"
#include "platform/files.h"
#include "tests/host/zip_fixtures/zip_builder.h"
#include "tests/windows/extract_support/win_temp_folder.h"

namespace {

using namespace zip_fixtures;

constexpr uint32_t kDosTime20200101 = 0x50210000u;  // 2020-01-01 00:00:00
constexpr uint64_t kFileTime20100101 = 129067776000000000ULL;

struct FileSeen {
  uint64_t index = 0;  // the file's identity on its volume
  DWORD attributes = 0;
  uint64_t writeTime = 0;
};

FileSeen Look(const std::string& path) {
  FileSeen seen;
  const HANDLE file = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  BY_HANDLE_FILE_INFORMATION info;
  if (file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &info)) {
    seen.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    seen.attributes = info.dwFileAttributes;
    seen.writeTime = (static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                     info.ftLastWriteTime.dwLowDateTime;
  }
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return seen;
}

void SetWriteTime(const std::string& path, uint64_t time) {
  const HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  FILETIME written = {static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
  SetFileTime(file, nullptr, nullptr, &written);
  CloseHandle(file);
}

class KeptFilesWindows : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(CreateDirectoryA(destination_.c_str(), nullptr)); }
  std::string Out(const std::string& name) const { return destination_ + "\\" + name; }

  // Extracts entries over the destination with kept.dll handed over as the
  // click hands it: opened as held (running) or free, and its entry's facts.
  // completed runs once the extraction returned, before the session's
  // cleanup.
  int32_t Install(const std::vector<EntrySpec>& entries, bool running,
                  const std::function<void(ExtractionSession&)>& completed = nullptr) {
    EXPECT_TRUE(WriteBytes(archive_, BuildZip(entries).bytes));
    uint64_t entryTime = 0;
    DosTimeToFileTime(static_cast<uint16_t>(entries[0].dosDateTime >> 16),
                      static_cast<uint16_t>(entries[0].dosDateTime), entryTime);
    OpenTarget target{Out("kept.dll"),
                      ReplacedFile(),
                      Out("kept.dll"),
                      KeepFactsOf(entries[0].data.size(), Crc32Of(entries[0].data), entryTime,
                                  entryTime, entryTime, true),
                      {}};
    if (running) {
      // The click read it already: a held file's content decides there.
      EXPECT_EQ(target.file.OpenShared(target.target), FileFailure::kNone);
      target.keep.verified = true;
    } else {
      EXPECT_EQ(target.file.Open(target.target), FileFailure::kNone);
    }
    std::vector<OpenTarget> opened;
    opened.push_back(std::move(target));
    ExtractionSession session;
    session.HandOverOpenTargets(std::move(opened));
    session.BeginPreparing(destination_);
    const int32_t result = ExtractArchiveWithSink(archive_.c_str(), destination_.c_str(), nullptr,
                                                  nullptr, nullptr, nullptr, false, &session);
    if (completed) completed(session);
    session.FinishBackupRemoval();
    return result;
  }

  TempFolder folder_;
  std::string archive_ = folder_ / "tool.zip";
  std::string destination_ = folder_ / "BrivonaJuniper";
};

TEST_F(KeptFilesWindows, AKeptFileIsTheSameFileWithTheEntrysTimesOrItsOwnAfterAnUndo) {
  const std::string content(70000, 'k');
  std::vector<EntrySpec> entries = {FileEntry("kept.dll", content), FileEntry("last.txt", "last")};
  entries[0].dosDateTime = kDosTime20200101;
  uint64_t entryTime = 0;
  ASSERT_TRUE(DosTimeToFileTime(0x5021, 0, entryTime));
  for (const bool running : {false, true}) {
    for (const bool fails : {true, false}) {
      SCOPED_TRACE(std::string(running ? "running" : "free") + (fails ? ", failing" : ""));
      ASSERT_TRUE(WriteBytes(Out("kept.dll"), content));
      SetWriteTime(Out("kept.dll"), kFileTime20100101);
      ASSERT_TRUE(SetFileAttributesA(Out("kept.dll").c_str(), FILE_ATTRIBUTE_READONLY));
      const FileSeen before = Look(Out("kept.dll"));
      // A running program's file: read and deleted by others, never written.
      const HANDLE product = running ? CreateFileA(Out("kept.dll").c_str(), GENERIC_READ,
                                                   FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                                     : INVALID_HANDLE_VALUE;
      ASSERT_EQ(product != INVALID_HANDLE_VALUE, running);
      std::vector<EntrySpec> payload = entries;
      payload[1].corruptCrc = fails;
      EXPECT_EQ(Install(payload, running), fails ? 0 : 1);
      if (running) CloseHandle(product);

      const FileSeen after = Look(Out("kept.dll"));
      EXPECT_EQ(after.index, before.index);
      EXPECT_EQ(ReadBytes(Out("kept.dll")), content);
      EXPECT_EQ(after.writeTime, fails ? kFileTime20100101 : entryTime);
      EXPECT_EQ((after.attributes & FILE_ATTRIBUTE_READONLY) != 0, fails);
      EXPECT_FALSE(PathExists(Out(InstallJournal::kBackupFolderName)));
      SetFileAttributesA(Out("kept.dll").c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileA(Out("kept.dll").c_str());
      DeleteFileA(Out("last.txt").c_str());
    }
  }
}

// A file of the same size with other bytes is replaced: another file, with
// the payload's content.
TEST_F(KeptFilesWindows, OtherBytesOfTheSameSizeAreReplaced) {
  const std::string content(5000, 'n');
  ASSERT_TRUE(WriteBytes(Out("kept.dll"), std::string(5000, 'o')));
  const FileSeen before = Look(Out("kept.dll"));
  EXPECT_EQ(Install({FileEntry("kept.dll", content), FileEntry("last.txt", "last")}, false), 1);
  EXPECT_NE(Look(Out("kept.dll")).index, before.index);
  EXPECT_EQ(ReadBytes(Out("kept.dll")), content);
}

// The completion holds a kept file as the click opened it, sharing nothing,
// until it is let go: then the product may start.
TEST_F(KeptFilesWindows, AKeptFileIsHeldAfterTheCompletionUntilItIsLetGo) {
  const std::string content(3000, 'h');
  ASSERT_TRUE(WriteBytes(Out("kept.dll"), content));
  const FileSeen before = Look(Out("kept.dll"));
  const auto opensForReading = [this] {
    const HANDLE file = CreateFileA(Out("kept.dll").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
  };
  bool heldAtTheEnd = false;
  bool freeOnceLetGo = false;
  EXPECT_EQ(Install({FileEntry("kept.dll", content), FileEntry("last.txt", "last")}, false,
                    [&](ExtractionSession& session) {
                      heldAtTheEnd = !opensForReading();
                      session.ReleaseKeptFiles();
                      freeOnceLetGo = opensForReading();
                    }),
            1);
  EXPECT_TRUE(heldAtTheEnd);
  EXPECT_TRUE(freeOnceLetGo);
  EXPECT_EQ(Look(Out("kept.dll")).index, before.index);
}

}  // namespace
