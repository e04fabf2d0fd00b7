// An installation over an existing one keeps each file whose content is
// already the payload's: it is neither moved aside nor written again (its
// inode stays), only given the entry's times and normal attributes, and an
// undo gives it back its own. The installer's click is played as it runs:
// the survey of the folder, every existing file opened, the handles handed
// to the session, the destination made ready on the session's thread.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <map>
#include <string>
#include <vector>

#include "app/install_checks.h"
#include "extract/extract_archive.h"
#include "extract/extraction_session.h"
#include "extract/install_journal.h"
#include "tests/host/support/file_faults.h"
#include "tests/host/zip_fixtures/temp_folder.h"
#include "tests/host/zip_fixtures/zip_builder.h"

namespace {

using namespace zip_fixtures;

constexpr uint32_t kDosTime20200101 = 0x50210000u;  // 2020-01-01 00:00:00

// What a test sees of a file: its bytes, inode, write time and whether it
// is read-only.
struct Seen {
  std::string bytes;
  ino_t inode = 0;
  time_t writeTime = 0;
  bool readOnly = false;
  bool operator==(const Seen& other) const {
    return bytes == other.bytes && inode == other.inode && writeTime == other.writeTime &&
           readOnly == other.readOnly;
  }
};
using Tree = std::map<std::string, Seen>;

void Walk(const std::string& root, const std::string& relative, Tree& tree) {
  DIR* folder = opendir((root + "/" + relative).c_str());
  if (folder == nullptr) return;
  while (const dirent* item = readdir(folder)) {
    const std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = relative.empty() ? name : relative + "/" + name;
    struct stat status;
    lstat((root + "/" + path).c_str(), &status);
    if (S_ISDIR(status.st_mode)) {
      Walk(root, path, tree);
      continue;
    }
    tree[path] = Seen{ReadBytes(root + "/" + path), status.st_ino, status.st_mtime,
                      (status.st_mode & S_IWUSR) == 0};
  }
  closedir(folder);
}

Tree TreeOf(const std::string& root) {
  Tree tree;
  Walk(root, "", tree);
  return tree;
}

// The survey's listing, on the host: Windows paths turned back.
bool ListHost(const std::string& folder, std::vector<ListedItem>& items) {
  std::string native = folder;
  for (char& byte : native) {
    if (byte == '\\') byte = '/';
  }
  DIR* listed = opendir(native.c_str());
  if (listed == nullptr) return false;
  while (const dirent* item = readdir(listed)) {
    struct stat status;
    if (lstat((native + "/" + item->d_name).c_str(), &status) != 0) continue;
    items.push_back(ListedItem{item->d_name, static_cast<uint64_t>(status.st_size),
                               S_ISDIR(status.st_mode), false});
  }
  closedir(listed);
  return true;
}

void RecordReport(uint32_t done, uint32_t total, ExtractionJob& job) {
  static_cast<std::vector<uint32_t>*>(job.sinkContext)->push_back(done * 1000 + total);
}

// Installs archive into folder as the installer does; its result. The
// reports go to reports, each as done * 1000 + total, and why it failed to
// failure, when given.
int32_t InstallOver(const ZipBytes& zip, const TempFolder& work, const std::string& folder,
                    std::vector<uint32_t>* reports = nullptr, ExtractionFailure* failure = nullptr,
                    ProgressSink stopping = nullptr) {
  const std::string archive = work / "payload.zip";
  WriteBytes(archive, zip.bytes);
  const auto* bytes = reinterpret_cast<const unsigned char*>(zip.bytes.data());
  const PayloadFacts payload = ReadPayloadFacts(bytes, zip.bytes.size());
  const ExistingTargets existing = SurveyTargets(WindowsPath(folder), payload.entries, &ListHost);
  std::vector<OpenTarget> opened;
  for (const ExistingFile& file : existing.files) {
    // Windows opens a name in any case; the host, only as it is spelled.
    OpenTarget target{file.target, ReplacedFile(), file.onDisk, file.keep, file.untriedFolder};
    if (target.file.Open(file.onDisk) == FileFailure::kNone) opened.push_back(std::move(target));
  }
  ExtractionSession session;
  session.HandOverOpenTargets(std::move(opened));
  session.BeginPreparing(WindowsPath(folder));
  const int32_t result =
      ExtractArchiveWithSink(WindowsPath(archive).c_str(), WindowsPath(folder).c_str(),
                             stopping != nullptr  ? stopping
                             : reports != nullptr ? &RecordReport
                                                  : nullptr,
                             nullptr, reports, failure, stopping != nullptr, &session);
  session.FinishBackupRemoval();
  return result;
}

std::string Noise(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  for (char& byte : bytes) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<char>(seed >> 24);
  }
  return bytes;
}

// Other bytes of the same size and CRC-32 as original: its first byte
// changed, and its last four bytes chosen so that the CRC-32 comes out as
// before (the register's value before them is known, the one after them is
// wanted, and each step's table index follows from the wanted one's top
// byte, going back).
std::string SameCrcOtherBytes(const std::string& original) {
  std::string changed = original;
  changed[0] = static_cast<char>(changed[0] ^ 0x5A);
  const uint32_t want = Crc32Of(original);
  // Reverse the CRC over the last four bytes: feed the state backwards.
  uint32_t table[256];
  uint32_t reverse[256];
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
    reverse[c >> 24] = n;
  }
  const size_t tail = changed.size() - 4;
  uint32_t state = ~Crc32Of(changed.substr(0, tail));
  uint32_t back = ~want;
  uint8_t index[4];
  for (int k = 3; k >= 0; --k) {
    index[k] = static_cast<uint8_t>(reverse[back >> 24]);
    back = ((back ^ table[index[k]]) << 8) | index[k];
  }
  for (int k = 0; k < 4; ++k) {
    const uint8_t byte = static_cast<uint8_t>((state ^ index[k]) & 0xFF);
    changed[tail + static_cast<size_t>(k)] = static_cast<char>(byte);
    state = table[(state ^ byte) & 0xFF] ^ (state >> 8);
  }
  return changed;
}

}  // namespace

namespace {

const std::string kData = Noise(3000, 7);

// 2020-01-01 00:00:00 UTC as the host keeps it, which the entry's DOS time
// gives (taken as UTC).
constexpr time_t kTime2020 = 1577836800;

EntrySpec Entry(const std::string& name, const std::string& data, uint32_t time) {
  EntrySpec entry = FileEntry(name, data);
  entry.dosDateTime = time;
  return entry;
}

// The product as first installed: x.bin is what each row looks at.
std::vector<EntrySpec> ProductA() {
  return {Entry("x.bin", kData, kDosTime20130716), Entry("other.txt", "other", kDosTime20130716)};
}

struct Row {
  const char* what;
  // Changes the installed folder before the second installation.
  void (*before)(const std::string& folder, const std::string& outside);
  std::vector<EntrySpec> payload;
  bool kept;
  std::string bytes;  // x.bin's afterwards
};

void Nothing(const std::string&, const std::string&) {}

TEST(ExtractKept, EachConditionOfTheRuleDecides) {
  std::string longer = kData + "!";
  std::string otherCrc = kData;
  otherCrc[100] = static_cast<char>(otherCrc[100] ^ 1);
  const std::string sameCrc = SameCrcOtherBytes(kData);
  ASSERT_NE(sameCrc, kData);
  ASSERT_EQ(Crc32Of(sameCrc), Crc32Of(kData));
  const auto withX = [](const std::string& data, uint32_t time) {
    std::vector<EntrySpec> payload = ProductA();
    payload[0] = Entry("x.bin", data, time);
    return payload;
  };
  std::vector<EntrySpec> twice = ProductA();
  twice.push_back(Entry("x.bin", kData, kDosTime20130716));
  const Row rows[] = {
      {"the same content and times", &Nothing, ProductA(), true, kData},
      {"only the times differ", &Nothing, withX(kData, kDosTime20200101), true, kData},
      {"only the attributes differ",
       [](const std::string& folder, const std::string&) {
         chmod((folder + "/x.bin").c_str(), 0444);
       },
       ProductA(), true, kData},
      {"a byte longer", &Nothing, withX(longer, kDosTime20130716), false, longer},
      {"the same size, another CRC-32", &Nothing, withX(otherCrc, kDosTime20130716), false,
       otherCrc},
      // The check finds accidents, not forgeries: these bytes stay.
      {"the same size and CRC-32, other bytes", &Nothing, withX(sameCrc, kDosTime20130716), true,
       kData},
      {"a symbolic link to the same content",
       [](const std::string& folder, const std::string& outside) {
         WriteBytes(outside, kData);
         unlink((folder + "/x.bin").c_str());
         ASSERT_EQ(symlink(outside.c_str(), (folder + "/x.bin").c_str()), 0);
       },
       ProductA(), false, kData},
      {"two links",
       [](const std::string& folder, const std::string& outside) {
         ASSERT_EQ(link((folder + "/x.bin").c_str(), outside.c_str()), 0);
       },
       ProductA(), false, kData},
      {"the name twice in the payload", &Nothing, twice, false, kData},
      {"the name spelled in another case",
       [](const std::string& folder, const std::string&) {
         ASSERT_EQ(rename((folder + "/x.bin").c_str(), (folder + "/X.bin").c_str()), 0);
       },
       ProductA(), false, kData},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempFolder work;
    const std::string folder = work / "product";
    ASSERT_EQ(InstallOver(BuildZip(ProductA()), work, folder), 1);
    row.before(folder, work / "outside");
    struct stat before;
    ASSERT_EQ(lstat((folder + "/x.bin").c_str(), &before) == 0 ||
                  lstat((folder + "/X.bin").c_str(), &before) == 0,
              true);
    const std::string outsideBefore = ReadBytes(work / "outside");

    ASSERT_EQ(InstallOver(BuildZip(row.payload), work, folder), 1);
    const Tree tree = TreeOf(folder);
    ASSERT_EQ(tree.count("x.bin"), 1u);
    const Seen& x = tree.at("x.bin");
    EXPECT_TRUE(x.bytes == row.bytes) << "x.bin holds other bytes";
    EXPECT_EQ(x.inode == before.st_ino, row.kept);
    // The entry's time and normal attributes, kept or written.
    EXPECT_EQ(x.writeTime,
              row.payload[0].dosDateTime == kDosTime20200101 ? kTime2020 : time_t{1374018038});
    EXPECT_FALSE(x.readOnly);
    EXPECT_EQ(tree.size(), 2u);                             // no other spelling, no backup folder
    EXPECT_EQ(ReadBytes(work / "outside"), outsideBefore);  // what a link named is untouched
  }
}

}  // namespace

namespace {

// Each file's bytes, write time and read-only attribute, without inodes:
// what a fresh extraction can be compared with.
std::map<std::string, std::string> Contents(const Tree& tree) {
  std::map<std::string, std::string> contents;
  for (const auto& [path, seen] : tree) {
    contents[path] = seen.bytes + "|" + std::to_string(seen.writeTime) +
                     (seen.readOnly ? "|read-only" : "|normal");
  }
  return contents;
}

// Installs A, then B over it: one file identical but for its time, one of
// the same size with other bytes, one changed in size, one new.
TEST(ExtractKept, AnUpdateWritesOnlyWhatChangedAndAnUndoGivesEverythingBack) {
  const std::string sameSize = Noise(5000, 2);
  std::string sameSizeB = sameSize;
  sameSizeB[4000] = static_cast<char>(sameSizeB[4000] ^ 0x40);
  const std::vector<EntrySpec> a = {FolderEntry("lib/"),
                                    Entry("lib/same.dll", kData, kDosTime20130716),
                                    Entry("lib/size.dat", sameSize, kDosTime20130716),
                                    Entry("changed.txt", "version A", kDosTime20130716)};
  const std::vector<EntrySpec> b = {FolderEntry("lib/"),
                                    Entry("lib/same.dll", kData, kDosTime20200101),
                                    Entry("lib/size.dat", sameSizeB, kDosTime20200101),
                                    Entry("changed.txt", "version B, longer", kDosTime20200101),
                                    Entry("new.txt", "new in B", kDosTime20200101)};
  TempFolder work;
  const std::string folder = work / "product";
  const std::string fresh = work / "fresh";
  ASSERT_EQ(InstallOver(BuildZip(b), work, fresh), 1);

  ASSERT_EQ(InstallOver(BuildZip(a), work, folder), 1);
  // The kept file was made read-only since: an undo gives that back too.
  chmod((folder + "/lib/same.dll").c_str(), 0444);
  const Tree installedA = TreeOf(folder);

  // B fails at its last entry, whose data is damaged: everything as it was,
  // inodes included (a replaced file comes back by a rename), the kept
  // file's time and attribute too.
  std::vector<EntrySpec> failing = b;
  failing.back().corruptCrc = true;
  EXPECT_EQ(InstallOver(BuildZip(failing), work, folder), 0);
  EXPECT_EQ(TreeOf(folder), installedA);
  EXPECT_FALSE(Exists(folder + "/~bk"));

  // Every entry is reported, in order, the kept one as any other.
  std::vector<uint32_t> reports;
  ASSERT_EQ(InstallOver(BuildZip(b), work, folder, &reports), 1);
  EXPECT_EQ(reports, (std::vector<uint32_t>{5, 1005, 2005, 3005, 4005, 5005}));
  const Tree installedB = TreeOf(folder);
  EXPECT_EQ(Contents(installedB), Contents(TreeOf(fresh)));
  EXPECT_EQ(installedB.at("lib/same.dll").inode, installedA.at("lib/same.dll").inode);
  EXPECT_NE(installedB.at("lib/size.dat").inode, installedA.at("lib/size.dat").inode);
  EXPECT_NE(installedB.at("changed.txt").inode, installedA.at("changed.txt").inode);
}

// A folder whose every file the payload puts may be kept is not tried at
// the click; it is tried once one of them is to be replaced, before
// anything changes. Where no file may be made there, the installation ends
// naming the folder, and everything is as it was, the kept file's time
// included. In a child process, whose creates of the probe's name are
// refused as Windows refuses a standard user.
TEST(ExtractKept, AFolderTriedOnceAFileThereIsToBeReplacedRefusesBeforeAnyChange) {
  std::string otherBytes = kData;
  otherBytes[100] = static_cast<char>(otherBytes[100] ^ 1);
  const std::vector<EntrySpec> a = {FolderEntry("lib/"),
                                    Entry("lib/kept.dll", "kept", kDosTime20130716),
                                    Entry("lib/other.dll", kData, kDosTime20130716),
                                    Entry("top.txt", "version A", kDosTime20130716)};
  const std::vector<EntrySpec> b = {FolderEntry("lib/"),
                                    Entry("lib/kept.dll", "kept", kDosTime20200101),
                                    Entry("lib/other.dll", otherBytes, kDosTime20200101),
                                    Entry("top.txt", "version B, longer", kDosTime20200101)};
  TempFolder work;
  const std::string folder = work / "product";
  ASSERT_EQ(InstallOver(BuildZip(a), work, folder), 1);
  const Tree installedA = TreeOf(folder);
  const pid_t child = fork();
  if (child == 0) {
    alarm(60);  // a hang ends as a failure, not as a stuck test
    FailCreatesOf("~install-check-" + std::to_string(getpid()) + "-0.tmp", EACCES);
    ExtractionFailure failure;
    const int32_t result = InstallOver(BuildZip(b), work, folder, nullptr, &failure);
    const bool named = failure.cause == FileFailure::kAccessDenied &&
                       failure.target == EntryTarget(WindowsPath(folder), "lib/");
    _exit(result == 0 && named ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(TreeOf(folder), installedA);
  EXPECT_FALSE(Exists(folder + "/~bk"));
  // Where the folder lets a file be made, the same update installs.
  EXPECT_EQ(InstallOver(BuildZip(b), work, folder), 1);
  EXPECT_EQ(ReadBytes(folder + "/lib/other.dll"), otherBytes);
}

// The backup the replaced file of a later entry is moved to in advance;
// the stop waits for it, so that the advance thread has moved it before.
std::string laterBackup;

void StopAtFirstReportOnceLaterIsAside(uint32_t, uint32_t, ExtractionJob& job) {
  for (int waited = 0; !Exists(laterBackup) && waited < 60000; ++waited) usleep(1000);
  job.stopRequested = true;
}

// A stop at entry k keeps entries 0 … k and nothing after: a kept file of a
// later entry keeps its own time, though it was given the payload's in
// advance, and a replaced file of a later entry is back at its name, the
// same file, though it was moved aside in advance.
TEST(ExtractKept, AStopLeavesTheFilesOfLaterEntriesAsTheyWere) {
  const std::vector<EntrySpec> a = {Entry("first.txt", "first A", kDosTime20130716),
                                    Entry("kept.dll", kData, kDosTime20130716),
                                    Entry("later.txt", "later A", kDosTime20130716)};
  const std::vector<EntrySpec> b = {Entry("first.txt", "first B, longer", kDosTime20200101),
                                    Entry("kept.dll", kData, kDosTime20200101),
                                    Entry("later.txt", "later B, longer", kDosTime20200101)};
  TempFolder work;
  const std::string folder = work / "product";
  ASSERT_EQ(InstallOver(BuildZip(a), work, folder), 1);
  const Tree installedA = TreeOf(folder);
  // first.txt's backup is the first, later.txt's the second.
  laterBackup = folder + "/~bk/0/1";
  EXPECT_EQ(
      InstallOver(BuildZip(b), work, folder, nullptr, nullptr, &StopAtFirstReportOnceLaterIsAside),
      1);
  const Tree stopped = TreeOf(folder);
  EXPECT_EQ(stopped.at("first.txt").bytes, "first B, longer");
  EXPECT_EQ(stopped.at("kept.dll"), installedA.at("kept.dll"));
  EXPECT_EQ(stopped.at("later.txt"), installedA.at("later.txt"));
  EXPECT_FALSE(Exists(folder + "/~bk"));
}

// A journal an ended process left: the kept file's own state comes back
// with the rest, and is not touched once the installation had completed.
TEST(ExtractKept, ALeftJournalGivesAKeptFileItsStateBackUnlessCompleted) {
  for (const bool completed : {false, true}) {
    SCOPED_TRACE(completed ? "completed" : "ended part-way");
    TempFolder work;
    const std::string folder = work / "product";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((folder + "/~bk").c_str(), 0755), 0);
    WriteBytes(folder + "/kept.txt", "kept");
    // As the installation left it: normal, the entry's time.
    const timespec given[2] = {{kTime2020, 0}, {kTime2020, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (folder + "/kept.txt").c_str(), given, 0), 0);
    // What it had: read-only, 2013-07-16 23:40:38 UTC.
    RecordLine line;
    line.kind = 'T';
    line.path = "kept.txt";
    line.state = FileState{0x21, 0, 130184916380000000ULL, 130184916380000000ULL};
    std::string journal = FormatRecordLine(line);
    if (completed) journal += "C\n";
    WriteBytes(folder + "/~bk/journal", journal);

    std::vector<std::string> unrestored;
    EXPECT_EQ(InstallJournal::RecoverInterrupted(WindowsPath(folder), unrestored),
              InstallJournal::Found::kRecord);
    EXPECT_TRUE(unrestored.empty());
    const Seen kept = TreeOf(folder).at("kept.txt");
    EXPECT_EQ(kept.writeTime, completed ? kTime2020 : time_t{1374018038});
    EXPECT_EQ(kept.readOnly, !completed);
    EXPECT_FALSE(Exists(folder + "/~bk"));
  }
}

}  // namespace
