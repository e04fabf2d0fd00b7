// The extraction engine: results, the reports a sink receives, and what
// ends up on disk, for archives the tests build byte by byte.
#include <dirent.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "extract/extract_archive.h"
#include "extract/install_journal.h"
#include "extract/write_pipeline.h"
#include "platform/files.h"
#include "platform/sync.h"
#include "tests/host/support/read_only_refusal.h"
#include "tests/host/support/thread_start_fault.h"
#include "tests/host/zip_fixtures/temp_folder.h"
#include "tests/host/zip_fixtures/zip_builder.h"

namespace {

using namespace zip_fixtures;

struct Recorder {
  std::vector<int32_t> percents;
  size_t stopAtReport = 0;  // 1-based; 0 never
};

void RecordReport(uint32_t done, uint32_t total, ExtractionJob& job) {
  Recorder& recorder = *static_cast<Recorder*>(job.sinkContext);
  recorder.percents.push_back(ProgressPercent(done, total));
  if (recorder.percents.size() == recorder.stopAtReport) job.stopRequested = true;
}

class ExtractEngineTest : public ::testing::Test {
 protected:
  int32_t Extract(const std::string& archiveBytes, size_t stopAtReport = 0) {
    WriteBytes(archive_, archiveBytes);
    return ExtractTo(destination_, stopAtReport);
  }
  int32_t Extract(const std::vector<EntrySpec>& entries, size_t stopAtReport = 0) {
    return Extract(BuildZip(entries).bytes, stopAtReport);
  }
  int32_t ExtractTo(const std::string& destination, size_t stopAtReport = 0) {
    recorder_.stopAtReport = stopAtReport;
    // A sink that never stops lets the engine write ahead of its reports.
    return ExtractArchiveWithSink(WindowsPath(archive_).c_str(), WindowsPath(destination).c_str(),
                                  &RecordReport, nullptr, &recorder_, nullptr, stopAtReport != 0);
  }
  std::string Out(const std::string& name) const { return destination_ + "/" + name; }

  TempFolder folder_;
  std::string archive_ = folder_ / "tool.zip";
  std::string destination_ = folder_ / "dest";
  Recorder recorder_;
};

using Percents = std::vector<int32_t>;

TEST_F(ExtractEngineTest, TenEntriesWithAFolderReportEachEntryThenHundred) {
  const std::vector<EntrySpec> entries = TenEntriesWithFolder();
  EXPECT_EQ(Extract(entries), 1);
  EXPECT_EQ(recorder_.percents, (Percents{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
  EXPECT_TRUE(IsFolder(Out("data")));
  for (const EntrySpec& entry : entries) {
    if (entry.name.back() == '/') continue;
    EXPECT_EQ(ReadBytes(Out(entry.name)), entry.data) << entry.name;
    // Every extracted file ends with normal attributes: writable here.
    EXPECT_NE(ModeOf(Out(entry.name)) & 0200, 0u) << entry.name;
  }
}

// Files are written and closed on other threads; the closing report still
// finds every one of them whole, timed and with normal attributes, and each
// per-entry report finds its entry and the ones before it finished.
struct FinishedCheck {
  std::string destination;
  std::vector<EntrySpec> entries;
  std::vector<std::string> faults;
  uint32_t checked = 0;  // entries checked at earlier reports
};

// A per-entry report checks the entries finished since the last one; the
// closing report checks them all again.
void CheckFinishedAtReport(uint32_t done, uint32_t total, ExtractionJob& job) {
  FinishedCheck& check = *static_cast<FinishedCheck*>(job.sinkContext);
  const uint32_t finished = done == total ? total : done + 1;
  const uint32_t first = done == total ? 0 : check.checked;
  check.checked = finished;
  for (uint32_t i = first; i < finished; ++i) {
    const EntrySpec& entry = check.entries[i];
    if (entry.name.back() == '/') continue;
    const std::string path = check.destination + "/" + entry.name;
    if (ReadBytes(path) != entry.data || WriteTimeOf(path) != 1374018038 ||
        (ModeOf(path) & 0200) == 0) {
      check.faults.push_back(entry.name + " unfinished at report " + std::to_string(done));
    }
  }
}

TEST_F(ExtractEngineTest, EachReportFindsItsEntriesFinished) {
  FinishedCheck check{destination_, {}, {}};
  for (int i = 0; i < 300; ++i) {
    check.entries.push_back(FileEntry("f" + std::to_string(i), std::string(i * 7, 'x')));
    check.entries.back().externalAttributes = kDosAttributesArchive | 0x01;  // read-only
  }
  WriteBytes(archive_, BuildZip(check.entries).bytes);
  EXPECT_EQ(ExtractArchiveWithSink(WindowsPath(archive_).c_str(), WindowsPath(destination_).c_str(),
                                   &CheckFinishedAtReport, nullptr, &check),
            1);
  EXPECT_TRUE(check.faults.empty())
      << check.faults.size()
      << " faults, the first: " << (check.faults.empty() ? "" : check.faults[0]);
}

TEST_F(ExtractEngineTest, ThreeFilesReportThirds) {
  EXPECT_EQ(Extract({FileEntry("a", "1"), FileEntry("b", "2"), FileEntry("c", "3")}), 1);
  EXPECT_EQ(recorder_.percents, (Percents{0, 33, 66, 100}));
}

TEST_F(ExtractEngineTest, FailuresBeforeCountingMakeOneReportOfZero) {
  const ZipBytes one = BuildZip({FileEntry("a.txt", "a")});
  std::string nameless = one.bytes;  // first name length 0, size below 65536
  SetU16(nameless, 26, 0);
  std::string otherSignature = one.bytes;
  otherSignature[3] = 0x05;
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"only the end record", BuildZip({}).bytes},
      {"shorter than 32 bytes", one.bytes.substr(0, 31)},
      {"name length 0", nameless},
      {"other signature", otherSignature},
      {"no directory", one.bytes.substr(0, one.endOffset)},
  };
  for (const auto& c : cases) {
    recorder_.percents.clear();
    EXPECT_EQ(Extract(c.bytes), 0) << c.what;
    EXPECT_EQ(recorder_.percents, Percents{0}) << c.what;
    EXPECT_FALSE(Exists(Out("a.txt"))) << c.what;
  }
}

TEST_F(ExtractEngineTest, MissingArchiveOrAbsentPath) {
  EXPECT_EQ(ExtractTo(destination_), -1);
  EXPECT_EQ(recorder_.percents, Percents{0});
  EXPECT_FALSE(Exists(destination_));

  recorder_.percents.clear();
  WriteBytes(archive_, BuildZip({FileEntry("a", "a")}).bytes);
  EXPECT_EQ(ExtractArchiveWithSink(archive_.c_str(), nullptr, &RecordReport, nullptr, &recorder_),
            -1);
  EXPECT_EQ(
      ExtractArchiveWithSink(nullptr, destination_.c_str(), &RecordReport, nullptr, &recorder_),
      -1);
  EXPECT_TRUE(recorder_.percents.empty());
}

TEST_F(ExtractEngineTest, CreatesTheDestinationLevelByLevel) {
  WriteBytes(archive_, BuildZip({FileEntry("x.txt", "x")}).bytes);
  const std::string deep = folder_ / "A/B";
  EXPECT_EQ(ExtractTo(deep), 1);
  EXPECT_EQ(ReadBytes(deep + "/x.txt"), "x");
  // A trailing backslash gives no doubled separator (the host would not
  // mind one, so look at the created path instead).
  EXPECT_EQ(ExtractTo(folder_ / "C/"), 1);
  EXPECT_EQ(ReadBytes(folder_ / "C/x.txt"), "x");
}

TEST_F(ExtractEngineTest, DestinationThatCannotBeCreatedFails) {
  WriteBytes(archive_, BuildZip({FileEntry("x.txt", "x")}).bytes);
  WriteBytes(folder_ / "file", "not a folder");
  EXPECT_EQ(ExtractTo(folder_ / "file/sub"), 0);
  EXPECT_EQ(recorder_.percents, Percents{0});
}

TEST_F(ExtractEngineTest, CreateFolderPathTreatsTwoByteCharactersAsOne) {
  // 0x81 0x5C is one character whose second byte is a backslash: no level
  // ends there, and a backslash is appended after it.
  const std::string base = WindowsPath(folder_.path());
  ASSERT_TRUE(CreateFolderPath(base + "\\x\x81\x5Cy\\z\x81\x5C"));
  EXPECT_TRUE(IsFolder(folder_ / "x\x81\x5Cy"));
  EXPECT_TRUE(IsFolder(folder_ / "x\x81\x5Cy/z\x81\x5C"));
}

TEST_F(ExtractEngineTest, NestedNamesNeedTheirDirectoryEntries) {
  EXPECT_EQ(Extract({FolderEntry("a/"), FolderEntry("a/b/"), FileEntry("a/b/c.txt", "c")}), 1);
  EXPECT_EQ(ReadBytes(Out("a/b/c.txt")), "c");

  recorder_.percents.clear();
  std::vector<EntrySpec> entries = TenEntriesWithFolder();
  entries[3].name = "nofolder/file3.bin";
  EXPECT_EQ(Extract(entries), 0);
  EXPECT_EQ(recorder_.percents, (Percents{0, 10, 20, 30}));
}

TEST_F(ExtractEngineTest, NameEndingInSlashWithoutFolderAttributeIsAFileAndFails) {
  std::vector<EntrySpec> entries = {FileEntry("a.txt", "a"), FolderEntry("dir/")};
  entries[1].externalAttributes = 0;
  EXPECT_EQ(Extract(entries), 0);
  EXPECT_EQ(recorder_.percents, (Percents{0, 50}));
}

TEST_F(ExtractEngineTest, DamagedArchiveExtractsNothing) {
  // An entry that cannot be read at index 3 of 10: an unsupported method,
  // encryption, a name that leaves the destination or is too long.
  const struct {
    const char* what;
    void (*damage)(EntrySpec&);
  } cases[] = {
      {"method 12", [](EntrySpec& e) { e.method = 12; }},
      {"encrypted", [](EntrySpec& e) { e.flags = 1; }},
      {"parent level", [](EntrySpec& e) { e.name = "../escaped.bin"; }},
      {"drive letter", [](EntrySpec& e) { e.name = "C:escaped.bin"; }},
      {"absolute", [](EntrySpec& e) { e.name = "/tmp/escaped.bin"; }},
      {"260 bytes", [](EntrySpec& e) { e.name = std::string(260, 'n'); }},
  };
  for (const auto& c : cases) {
    std::vector<EntrySpec> entries = TenEntriesWithFolder();
    c.damage(entries[3]);
    recorder_.percents.clear();
    EXPECT_EQ(Extract(entries), 0) << c.what;
    EXPECT_EQ(recorder_.percents, Percents{0}) << c.what;
    EXPECT_FALSE(Exists(Out("file0.bin"))) << c.what;
    EXPECT_FALSE(Exists(folder_ / "escaped.bin")) << c.what;
  }
}

TEST_F(ExtractEngineTest, IncoherentLocalHeaderMakesTheArchiveDamaged) {
  ZipBytes zip = BuildZip(TenEntriesWithFolder());
  SetU16(zip.bytes, zip.localOffsets[6] + 26, 3);  // name length differs
  EXPECT_EQ(Extract(zip.bytes), 0);
  EXPECT_EQ(recorder_.percents, Percents{0});
  EXPECT_FALSE(Exists(Out("file0.bin")));
}

TEST_F(ExtractEngineTest, FailedEntryEndsWithTheShareCompleted) {
  std::vector<EntrySpec> entries = TenEntriesWithFolder();
  entries[3].corruptCrc = true;
  EXPECT_EQ(Extract(entries), 0);
  EXPECT_EQ(recorder_.percents, (Percents{0, 10, 20, 30}));
  // All or nothing: the entries before it went again, and so did the
  // destination the extraction made.
  EXPECT_FALSE(Exists(Out("file2.bin")));
  EXPECT_FALSE(Exists(destination_));
}

// A stop asked at the report of entry k ends the extraction there: entries
// 0 … k are on disk, whole, with their times and normal attributes, and
// nothing of a later entry was created, at the first report too.
TEST_F(ExtractEngineTest, StopRequestedAtAReportLeavesExactlyTheEntriesReported) {
  const std::vector<EntrySpec> entries = TenEntriesWithFolder();
  for (const size_t stopAt : {1u, 4u, 6u, 9u}) {
    SCOPED_TRACE(stopAt);
    destination_ = folder_ / ("dest" + std::to_string(stopAt));
    recorder_.percents.clear();
    EXPECT_EQ(Extract(entries, stopAt), 1);
    EXPECT_EQ(recorder_.percents.size(), stopAt);
    for (size_t i = 0; i < entries.size(); ++i) {
      const std::string target = Out(entries[i].name);
      EXPECT_EQ(Exists(target), i < stopAt) << entries[i].name;
      if (i >= stopAt || entries[i].name.back() == '/') continue;
      EXPECT_EQ(ReadBytes(target), entries[i].data) << entries[i].name;
      EXPECT_EQ(WriteTimeOf(target), 1374018038) << entries[i].name;
      EXPECT_NE(ModeOf(target) & 0200, 0u) << entries[i].name;
    }
  }

  // A stop asked during the closing report changes nothing.
  recorder_.percents.clear();
  EXPECT_EQ(Extract({FileEntry("a", "a"), FileEntry("b", "b")}, 3), 1);
  EXPECT_EQ(recorder_.percents, (Percents{0, 50, 100}));
}

// The same name again later in the archive, read-only each time: the later
// entry replaces the earlier one, which may still be on its way to disk.
TEST_F(ExtractEngineTest, TheSameNameTwiceEndsWithTheLaterEntry) {
  std::vector<EntrySpec> entries;
  for (int round = 0; round < 100; ++round) {
    entries.push_back(FileEntry("same.txt", "round " + std::to_string(round)));
    entries.back().externalAttributes = kDosAttributesArchive | 0x01;
  }
  EXPECT_EQ(Extract(entries), 1);
  EXPECT_EQ(recorder_.percents.back(), 100);
  EXPECT_EQ(ReadBytes(Out("same.txt")), "round 99");
  EXPECT_NE(ModeOf(Out("same.txt")) & 0200, 0u);
}

// A read-only file in the way is moved aside whole, not opened for writing
// (Windows would refuse that), and goes once the extraction completed.
TEST_F(ExtractEngineTest, ReplacesReadOnlyFilesAndKeepsExistingFolders) {
  ASSERT_EQ(Extract(TenEntriesWithFolder()), 1);
  chmod(Out("file0.bin").c_str(), 0444);
  WriteBytes(Out("data/extra.txt"), "kept");
  std::vector<EntrySpec> entries = TenEntriesWithFolder();
  entries[0].data = "replaced";
  recorder_.percents.clear();
  const ReadOnlyRefusal windowsRules;
  EXPECT_EQ(Extract(entries), 1);
  EXPECT_EQ(ReadOnlyRefusal::Refusals(), 0);
  EXPECT_EQ(ReadBytes(Out("file0.bin")), "replaced");
  EXPECT_NE(ModeOf(Out("file0.bin")) & 0200, 0u);
  EXPECT_EQ(ReadBytes(Out("data/extra.txt")), "kept");
  EXPECT_FALSE(PathExists(WindowsPath(Out(InstallJournal::kBackupFolderName))));
}

// Threads that cannot be started leave their work to the thread that hands
// it over, down to the calling thread alone: the same reports, the same
// files, and the same end after a failure. The entries are large enough on
// average for two lanes where there are two processors.
TEST_F(ExtractEngineTest, FewerThreadsGiveTheSameResults) {
  std::vector<EntrySpec> entries = TenEntriesWithFolder();
  for (int i = 0; i < 40; ++i) {
    entries.push_back(
        FileEntry("data/file" + std::to_string(i), std::string(24000 + i * 37, 'a' + i % 26)));
  }
  std::vector<EntrySpec> damaged = entries;
  damaged[31].corruptCrc = true;  // found by whichever lane takes it
  const auto run = [&](const std::vector<EntrySpec>& archive, const std::string& folder) {
    destination_ = folder_ / folder;
    recorder_.percents.clear();
    const int32_t result = Extract(archive);
    return std::make_pair(result, recorder_.percents);
  };
  const auto expected = run(entries, "all");
  const auto expectedDamaged = run(damaged, "all-damaged");
  // Started in this order: the writer, the closers, the lanes after the
  // calling thread's.
  const int closers = static_cast<int>(WritePipeline::CloserCount());
  for (const int allowed : {0, 1, 2, 1 + closers}) {
    SCOPED_TRACE(allowed);
    const ThreadStartFault fewer(allowed);
    EXPECT_EQ(run(entries, "fewer" + std::to_string(allowed)), expected);
    if (allowed <= closers || ProcessorCount() > 1) {
      EXPECT_GT(ThreadStartFault::Refusals(), 0);
    }
    for (const EntrySpec& entry : entries) {
      if (entry.name.back() == '/') continue;
      EXPECT_EQ(ReadBytes(Out(entry.name)), entry.data) << entry.name;
      EXPECT_NE(ModeOf(Out(entry.name)) & 0200, 0u) << entry.name;
    }
    EXPECT_EQ(run(damaged, "fewer-damaged" + std::to_string(allowed)), expectedDamaged);
    EXPECT_FALSE(Exists(Out(damaged[32].name)));
  }
}

size_t OpenDescriptors() {
  size_t count = 0;
  if (DIR* listing = opendir("/proc/self/fd")) {
    while (readdir(listing) != nullptr) ++count;
    closedir(listing);
  }
  return count;
}

// Files are closed on other threads: when the call returns, none is open
// any more, whether it ran through, was stopped or failed part-way.
TEST_F(ExtractEngineTest, NoFileStaysOpenAfterTheCall) {
  const size_t before = OpenDescriptors();
  std::vector<EntrySpec> entries;
  for (int i = 0; i < 200; ++i) entries.push_back(FileEntry("f" + std::to_string(i), "data"));
  EXPECT_EQ(Extract(entries), 1);
  EXPECT_EQ(OpenDescriptors(), before) << "after a whole extraction";
  EXPECT_EQ(Extract(entries, 1), 1);
  EXPECT_EQ(OpenDescriptors(), before) << "after a stop";
  entries[150].name = "missing-folder/f150";  // no folder entry before it
  EXPECT_EQ(Extract(entries), 0);
  EXPECT_EQ(OpenDescriptors(), before) << "after a failure";
}

// How many descriptors of this process are open on path.
size_t DescriptorsOpenOn(const std::string& path) {
  char wanted[PATH_MAX];
  if (realpath(path.c_str(), wanted) == nullptr) return 0;
  size_t count = 0;
  if (DIR* listing = opendir("/proc/self/fd")) {
    while (const dirent* item = readdir(listing)) {
      char target[PATH_MAX];
      const std::string link = std::string("/proc/self/fd/") + item->d_name;
      const ssize_t length = readlink(link.c_str(), target, sizeof(target) - 1);
      if (length > 0 && std::string(target, static_cast<size_t>(length)) == wanted) ++count;
    }
    closedir(listing);
  }
  return count;
}

// Windows refuses to delete a file that is open, so the closing report,
// at which the installer deletes the staged archive, finds no reader of any
// lane still holding it: with one lane and with several (entries of 16 KB
// and more on average, a sink that never stops).
TEST_F(ExtractEngineTest, ReadersAreClosedBeforeTheClosingReport) {
  struct Seen {
    std::string archive;
    size_t openAtHundred = 99;
  };
  std::vector<EntrySpec> large;
  for (int i = 0; i < 40; ++i) {
    large.push_back(FileEntry("f" + std::to_string(i), std::string(40000, 'a' + i % 26)));
  }
  for (const bool severalLanes : {false, true}) {
    SCOPED_TRACE(severalLanes ? "several lanes" : "one lane");
    Seen seen{archive_};
    WriteBytes(archive_,
               BuildZip(severalLanes ? large : std::vector<EntrySpec>{FileEntry("a", "a")}).bytes);
    destination_ = folder_ / (severalLanes ? "several" : "one");
    const int32_t result = ExtractArchiveWithSink(
        WindowsPath(archive_).c_str(), WindowsPath(destination_).c_str(),
        [](uint32_t done, uint32_t total, ExtractionJob& job) {
          Seen& s = *static_cast<Seen*>(job.sinkContext);
          if (ProgressPercent(done, total) == 100) s.openAtHundred = DescriptorsOpenOn(s.archive);
        },
        nullptr, &seen, nullptr, /*sinkMayStop=*/!severalLanes);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(seen.openAtHundred, 0u);
  }
}

TEST(ProgressPercent, QuotientBeforeTheMultiplication) {
  const struct {
    uint32_t done, total;
    int32_t percent;
  } cases[] = {{0, 10, 0},    {9, 10, 90}, {10, 10, 100},
               {1, 3, 33},    {2, 3, 66},  {29, 50, 57},
               {29, 100, 28}, {0, 0, 0},   {4294967295u, 4294967295u, 100},
               {7, 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(ProgressPercent(c.done, c.total), c.percent) << c.done << "/" << c.total;
  }
}

}  // namespace
