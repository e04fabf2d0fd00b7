// Windows semantics of the reader and the engine: attributes, sharing, file
// times, replacing read-only files, a target held open elsewhere.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extract/extract_archive.h"
#include "extract/extraction_session.h"
#include "extract/install_journal.h"
#include "extract/zip_reader.h"
#include "platform/file_failure.h"
#include "platform/file_times.h"
#include "platform/files.h"
#include "platform/output_file.h"
#include "tests/host/zip_fixtures/zip_builder.h"
#include "tests/windows/extract_support/win_temp_folder.h"

namespace {

using namespace zip_fixtures;
using Percents = std::vector<int32_t>;

constexpr uint64_t kFileTime20130716 = 130184916380000000ULL;  // 2013-07-16 23:40:38 UTC

uint64_t FileTimeOfUnix(int64_t seconds) {
  return (static_cast<uint64_t>(seconds) + 11644473600ULL) * 10000000ULL;
}

// FILE_ATTRIBUTE_NORMAL alone; Wine reports the archive flag for every file,
// whatever was set, so that flag is let pass.
bool IsNormal(DWORD attributes) {
  return attributes == FILE_ATTRIBUTE_NORMAL || attributes == FILE_ATTRIBUTE_ARCHIVE;
}

void RecordReport(uint32_t done, uint32_t total, ExtractionJob& job) {
  static_cast<Percents*>(job.sinkContext)->push_back(ProgressPercent(done, total));
}

class ExtractWindowsTest : public ::testing::Test {
 protected:
  int32_t Extract(const std::vector<EntrySpec>& entries) {
    EXPECT_TRUE(WriteBytes(archive_, BuildZip(entries).bytes));
    return ExtractTo(destination_);
  }
  int32_t ExtractTo(const std::string& destination) {
    percents_.clear();
    return ExtractArchiveWithSink(archive_.c_str(), destination.c_str(), &RecordReport, nullptr,
                                  &percents_, &failure_, false);
  }
  std::string Out(const std::string& name) const { return destination_ + "\\" + name; }

  TempFolder folder_;
  std::string archive_ = folder_ / "tool.zip";
  std::string destination_ = folder_ / "Brivona软件\\BrivonaJuniper";
  Percents percents_;
  ExtractionFailure failure_;
};

TEST_F(ExtractWindowsTest, FilesEndWithNormalAttributesAndTheEntryTimes) {
  std::vector<EntrySpec> entries = TenEntriesWithFolder();
  entries[0].localExtra = UtField(0x01, {1500000000});
  ASSERT_EQ(Extract(entries), 1);
  EXPECT_EQ(percents_, (Percents{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
  // Times first: reading a file moves its access time. Wine keeps no
  // creation time on Linux (it reports the write time), so only the write
  // and access times are compared.
  const FileTimes dos = TimesOf(Out("file1.bin"));
  EXPECT_EQ(dos.write, kFileTime20130716);
  EXPECT_EQ(dos.access, kFileTime20130716);
  const FileTimes extended = TimesOf(Out("file0.bin"));
  EXPECT_EQ(extended.write, FileTimeOfUnix(1500000000));
  EXPECT_EQ(extended.access, kFileTime20130716);
  for (const EntrySpec& entry : entries) {
    std::string name = entry.name;
    for (char& byte : name) {
      if (byte == '/') byte = '\\';
    }
    const DWORD attributes = GetFileAttributesA(Out(name).c_str());
    if (name.back() == '\\') {
      EXPECT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u) << name;
    } else {
      // Created read-only (made on Windows), then reset by the engine.
      EXPECT_TRUE(IsNormal(attributes)) << name << " " << attributes;
      EXPECT_EQ(ReadBytes(Out(name)), entry.data) << name;
    }
  }
}

TEST_F(ExtractWindowsTest, ReplacesReadOnlyHiddenAndSystemFiles) {
  ASSERT_TRUE(CreateFolderPath(destination_));
  ASSERT_TRUE(WriteBytes(Out("a.txt"), "old contents"));
  ASSERT_TRUE(SetFileAttributesA(Out("a.txt").c_str(), FILE_ATTRIBUTE_READONLY |
                                                           FILE_ATTRIBUTE_HIDDEN |
                                                           FILE_ATTRIBUTE_SYSTEM));
  EXPECT_EQ(Extract({FileEntry("a.txt", "new")}), 1);
  EXPECT_EQ(ReadBytes(Out("a.txt")), "new");
  EXPECT_TRUE(IsNormal(GetFileAttributesA(Out("a.txt").c_str())));
}

// A second installation over the first: every file replaced, with the
// entry's times and normal attributes again.
TEST_F(ExtractWindowsTest, ReinstallingGivesEveryFileItsTimesAgain) {
  std::vector<EntrySpec> entries = TenEntriesWithFolder();
  ASSERT_EQ(Extract(entries), 1);
  for (EntrySpec& entry : entries) {
    if (entry.name.back() != '/') entry.data += " v2";
  }
  entries[1].localExtra = UtField(0x01, {1500000000});
  ASSERT_EQ(Extract(entries), 1);
  EXPECT_EQ(TimesOf(Out("file1.bin")).write, FileTimeOfUnix(1500000000));
  EXPECT_EQ(TimesOf(Out("file2.bin")).write, kFileTime20130716);
  EXPECT_EQ(ReadBytes(Out("file2.bin")), entries[2].data);
  EXPECT_TRUE(IsNormal(GetFileAttributesA(Out("file2.bin").c_str())));
}

FILETIME ToFileTime(uint64_t value) {
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(value & 0xFFFFFFFFu);
  time.dwHighDateTime = static_cast<DWORD>(value >> 32);
  return time;
}

// A file's attributes and all three times. (Its bytes are compared apart,
// after: reading a file may set its access time.)
std::string StateOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return "missing";
  return std::to_string(data.dwFileAttributes) + " " +
         std::to_string(AsUint64(data.ftCreationTime)) + " " +
         std::to_string(AsUint64(data.ftLastAccessTime)) + " " +
         std::to_string(AsUint64(data.ftLastWriteTime));
}

// All or nothing, with Windows' attributes and times: a failure at the last
// entry, or a cancel, puts every replaced file back read-only, hidden or
// system as it was, with its times, and the user's own file is untouched;
// into a folder that was not there, nothing stays, not the folder either.
TEST_F(ExtractWindowsTest, AFailureOrACancelPutsEveryFileBackAsItWas) {
  std::vector<EntrySpec> entries = {FileEntry("ro.dll", "new ro"), FileEntry("hidden.ini", "new h"),
                                    FileEntry("system.dat", "new s"),
                                    FileEntry("last.txt", std::string(100000, 'b'))};
  std::vector<EntrySpec> damaged = entries;
  damaged[3].corruptCrc = true;
  const struct Old {
    const char* name;
    DWORD attributes;
  } old[] = {{"ro.dll", FILE_ATTRIBUTE_READONLY},
             {"hidden.ini", FILE_ATTRIBUTE_HIDDEN},
             {"system.dat", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY},
             {"last.txt", FILE_ATTRIBUTE_NORMAL},
             {"user.txt", FILE_ATTRIBUTE_NORMAL}};
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "a cancel at the first report" : "a damaged last entry");
    ASSERT_TRUE(CreateDirectoryA((folder_ / "Brivona软件").c_str(), nullptr) ||
                GetLastError() == ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(CreateDirectoryA(destination_.c_str(), nullptr));
    std::vector<std::string> before;
    uint64_t when = kFileTime20130716;
    for (const Old& file : old) {
      const std::string path = Out(file.name);
      ASSERT_TRUE(WriteBytes(path, std::string("old ") + file.name));
      HANDLE handle = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
      const FILETIME creation = ToFileTime(when += 10000000), access = ToFileTime(when + 3),
                     write = ToFileTime(when + 2);
      SetFileTime(handle, &creation, &access, &write);
      CloseHandle(handle);
      ASSERT_TRUE(SetFileAttributesA(path.c_str(), file.attributes));
      before.push_back(StateOf(path));
    }
    ASSERT_TRUE(WriteBytes(archive_, BuildZip(cancel ? entries : damaged).bytes));
    ExtractionSession session;
    struct Context {
      Percents* percents;
      ExtractionSession* session;
    } context = {&percents_, cancel ? &session : nullptr};
    percents_.clear();
    const auto sink = [](uint32_t done, uint32_t total, ExtractionJob& job) {
      auto& c = *static_cast<Context*>(job.sinkContext);
      c.percents->push_back(ProgressPercent(done, total));
      if (c.session != nullptr) c.session->RequestCancel();
    };
    EXPECT_EQ(ExtractArchiveWithSink(archive_.c_str(), destination_.c_str(), sink, nullptr,
                                     &context, &failure_, false, &session),
              0);
    EXPECT_EQ(failure_.cause, cancel ? FileFailure::kCancelled : FileFailure::kOther);
    EXPECT_TRUE(failure_.unrestored.empty());
    for (size_t i = 0; i < std::size(old); ++i) {
      EXPECT_EQ(StateOf(Out(old[i].name)), before[i]) << old[i].name;
      EXPECT_EQ(ReadBytes(Out(old[i].name)), std::string("old ") + old[i].name);
    }
    EXPECT_FALSE(PathExists(Out(InstallJournal::kBackupFolderName)));
    for (const Old& file : old) SetFileAttributesA(Out(file.name).c_str(), FILE_ATTRIBUTE_NORMAL);
    for (const Old& file : old) DeleteFileA(Out(file.name).c_str());
    ASSERT_TRUE(RemoveDirectoryA(destination_.c_str()));
  }

  // Into a folder that was not there.
  ASSERT_TRUE(WriteBytes(archive_, BuildZip(damaged).bytes));
  EXPECT_EQ(ExtractTo(destination_ + "\\新的"), 0);
  EXPECT_FALSE(PathExists(destination_ + "\\新的"));
}

// The name as the folder spells it.
std::string ListedName(const std::string& folder, const std::string& name) {
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((folder + "\\" + name).c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return "missing";
  FindClose(find);
  return found.cFileName;
}

// A replaced file comes back under its own name, letter case included,
// whether the click handed it over (with the name its listing showed, and
// the advance thread moved it aside) or the writer found it; a completion
// takes the payload's spelling.
TEST_F(ExtractWindowsTest, ARestoredFileKeepsItsOwnLetterCase) {
  const std::vector<EntrySpec> entries = {FileEntry("config.ini", "new"),
                                          FileEntry("last.txt", std::string(1000, 'b'))};
  std::vector<EntrySpec> damaged = entries;
  damaged[1].corruptCrc = true;
  for (const bool handOver : {false, true}) {
    for (const bool fails : {true, false}) {
      SCOPED_TRACE(std::string(handOver ? "handed over" : "found by the writer") +
                   (fails ? ", failing" : ", completing"));
      ASSERT_TRUE(CreateDirectoryA((folder_ / "Brivona软件").c_str(), nullptr) ||
                  GetLastError() == ERROR_ALREADY_EXISTS);
      ASSERT_TRUE(CreateDirectoryA(destination_.c_str(), nullptr));
      ASSERT_TRUE(WriteBytes(Out("Config.INI"), "old"));
      ASSERT_TRUE(WriteBytes(archive_, BuildZip(fails ? damaged : entries).bytes));
      ExtractionSession session;
      if (handOver) {
        std::vector<OpenTarget> opened;
        opened.push_back(OpenTarget{Out("config.ini"), ReplacedFile(), Out("Config.INI"), {}, {}});
        ASSERT_EQ(opened.back().file.Open(Out("config.ini")), FileFailure::kNone);
        session.HandOverOpenTargets(std::move(opened));
        // The advance thread moves it aside before the writer comes to it.
        session.BeginPreparing(destination_);
        const std::string backup = Out(std::string(InstallJournal::kBackupFolderName) + "\\0\\0");
        for (int waited = 0; !PathExists(backup) && waited < 60000; ++waited) Sleep(1);
        ASSERT_TRUE(PathExists(backup));
      }
      percents_.clear();
      EXPECT_EQ(ExtractArchiveWithSink(archive_.c_str(), destination_.c_str(), &RecordReport,
                                       nullptr, &percents_, &failure_, false, &session),
                fails ? 0 : 1);
      session.FinishBackupRemoval();
      EXPECT_EQ(ListedName(destination_, "config.ini"), fails ? "Config.INI" : "config.ini");
      EXPECT_EQ(ReadBytes(Out("config.ini")), fails ? "old" : "new");
      EXPECT_FALSE(PathExists(Out(InstallJournal::kBackupFolderName)));
      DeleteFileA(Out("config.ini").c_str());
      DeleteFileA(Out("last.txt").c_str());
      ASSERT_TRUE(RemoveDirectoryA(destination_.c_str()));
    }
  }
}

// A folder where a file goes stops the extraction there: the folder keeps
// its marks (a customised folder's are part of it), and nothing else stays.
TEST_F(ExtractWindowsTest, AFolderInTheWayKeepsItsAttributes) {
  ASSERT_TRUE(CreateDirectoryA((folder_ / "Brivona软件").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA(destination_.c_str(), nullptr));
  const std::string customised = Out("b.dll");
  ASSERT_TRUE(CreateDirectoryA(customised.c_str(), nullptr));
  ASSERT_TRUE(SetFileAttributesA(
      customised.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  // (Wine keeps no read-only mark on a folder; what it keeps must stay.)
  const DWORD marked = GetFileAttributesA(customised.c_str());
  ASSERT_NE(marked & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(Extract({FileEntry("a.dll", "a"), FileEntry("b.dll", "b"), FileEntry("c.dll", "c")}),
            0);
  EXPECT_EQ(GetFileAttributesA(customised.c_str()), marked);
  EXPECT_FALSE(PathExists(Out("a.dll")));
  EXPECT_FALSE(PathExists(Out("c.dll")));
}

// A new file is created only where nothing is (and says when something
// was), and the handle gives it its times and normal attributes.
TEST(OutputFileOnWindows, CreateNewAndTheTimesThroughTheHandle) {
  TempFolder folder;
  const std::string path = folder / "a.txt";
  OutputFile file;
  bool exists = true;
  ASSERT_TRUE(file.CreateNew(path, FILE_ATTRIBUTE_READONLY, exists));
  EXPECT_FALSE(exists);
  ASSERT_TRUE(file.SetTimesAndNormal(0, 0, kFileTime20130716));
  ASSERT_TRUE(file.Close());
  EXPECT_TRUE(IsNormal(GetFileAttributesA(path.c_str())));
  EXPECT_EQ(TimesOf(path).write, kFileTime20130716);
  EXPECT_FALSE(file.CreateNew(path, FILE_ATTRIBUTE_NORMAL, exists));
  EXPECT_TRUE(exists);
}

// Files are closed on background threads, so an earlier entry of the same
// name, also in other ASCII case, may still be open when a later one
// replaces it; each is read-only until its close.
TEST_F(ExtractWindowsTest, TheSameNameTwiceEndsWithTheLaterEntry) {
  std::vector<EntrySpec> entries;
  for (int round = 0; round < 100; ++round) {
    entries.push_back(
        FileEntry(round % 2 == 0 ? "same.txt" : "SAME.Txt", "round " + std::to_string(round)));
    entries.back().externalAttributes = kDosAttributesArchive | FILE_ATTRIBUTE_READONLY;
  }
  EXPECT_EQ(Extract(entries), 1);
  ASSERT_FALSE(percents_.empty());
  EXPECT_EQ(percents_.back(), 100);
  EXPECT_EQ(ReadBytes(Out("same.txt")), "round 99");
  EXPECT_TRUE(IsNormal(GetFileAttributesA(Out("same.txt").c_str())));
}

TEST_F(ExtractWindowsTest, TargetHeldOpenElsewhereFailsThatEntry) {
  ASSERT_TRUE(CreateFolderPath(destination_));
  ASSERT_TRUE(WriteBytes(Out("file3.bin"), "running"));
  HANDLE held = CreateFileA(Out("file3.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Extract(TenEntriesWithFolder()), 0);
  CloseHandle(held);
  EXPECT_EQ(failure_.cause, FileFailure::kInUse);
  EXPECT_EQ(failure_.target, Out("file3.bin"));
  EXPECT_EQ(percents_, (Percents{0, 10, 20, 30}));
  EXPECT_EQ(ReadBytes(Out("file3.bin")), "running");
  EXPECT_EQ(GetFileAttributesA(Out("file4.bin").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(ExtractWindowsTest, ArchiveIsLockedWhileTheReaderIsOpen) {
  ASSERT_TRUE(WriteBytes(archive_, BuildZip(TenEntriesWithFolder()).bytes));
  {
    ZipReader reader;
    ASSERT_TRUE(reader.OpenArchive(archive_));
    EXPECT_FALSE(DeleteFileA(archive_.c_str()));
    HANDLE writer = CreateFileA(archive_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    // Readers that share for reading may still open it.
    ZipReader second;
    EXPECT_TRUE(second.OpenArchive(archive_));
    second.CloseArchive();
    ASSERT_NE(reader.GetEntry(9), nullptr);
    reader.CloseArchive();
    EXPECT_TRUE(DeleteFileA(archive_.c_str()));
  }
}

TEST_F(ExtractWindowsTest, AnArchiveOpenForWritingCannotBeRead) {
  ASSERT_TRUE(WriteBytes(archive_, BuildZip({FileEntry("a", "a")}).bytes));
  HANDLE writer = CreateFileA(archive_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(ExtractTo(destination_), 0);
  CloseHandle(writer);
  EXPECT_EQ(percents_, Percents{0});
}

TEST_F(ExtractWindowsTest, NetworkPathCannotBeCreated) {
  ASSERT_TRUE(WriteBytes(archive_, BuildZip({FileEntry("a", "a")}).bytes));
  EXPECT_EQ(ExtractTo("\\\\nosuchserver\\share\\folder"), 0);
  EXPECT_EQ(percents_, Percents{0});
}

TEST_F(ExtractWindowsTest, DestinationEndingInATwoByteCharacterGetsABackslash) {
  // 0x81 0x5C is one character: its second byte is no separator.
  destination_ = folder_ / "x\x81\x5C";
  EXPECT_EQ(Extract({FileEntry("a.txt", "a")}), 1);
  EXPECT_EQ(ReadBytes(folder_ / "x\x81\x5C\\a.txt"), "a");
}

TEST(WindowsFileTimes, ConversionsAgreeWithTheHostRules) {
  uint64_t time = 0;
  ASSERT_TRUE(DosTimeToFileTime(0x42F0, 0xBD13, time));
  EXPECT_EQ(time, kFileTime20130716);
  ASSERT_TRUE(DosTimeToFileTime(0x385D, 0x0000, time));  // 2008-02-29
  EXPECT_EQ(time, FileTimeOfUnix(1204243200));
  const struct {
    uint16_t date, time;
  } invalid[] = {
      {0x0000, 0x0000}, {0x01A1, 0}, {0x0021, 0xC000}, {0x0021, 0x0780}, {0x0021, 0x001E}};
  for (const auto& c : invalid) {
    EXPECT_FALSE(DosTimeToFileTime(c.date, c.time, time)) << std::hex << c.date << " " << c.time;
  }
  ASSERT_TRUE(UnixTimeToFileTime(1374018038, time));
  EXPECT_EQ(time, kFileTime20130716);
  ASSERT_TRUE(UnixTimeToFileTime(0x7FFFFFFF, time));
  EXPECT_EQ(time, FileTimeOfUnix(0x7FFFFFFF));
  EXPECT_FALSE(UnixTimeToFileTime(-1, time));
}

}  // namespace
