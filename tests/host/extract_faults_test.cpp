// Faults injected into the extraction engine: a file system that refuses
// writes part-way or folders, damaged and lying archives, names that would
// leave the destination. Each case runs the engine in a child process (so
// that a file-size limit or a crash stays there) and ends with a defined
// result, a defined report sequence, a defined tree in the destination and
// nothing changed outside it.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "extract/extract_archive.h"
#include "extract/extraction_session.h"
#include "extract/install_journal.h"
#include "extract/zip_reader.h"
#include "platform/files.h"
#include "tests/host/support/close_fault.h"
#include "tests/host/support/file_faults.h"
#include "tests/host/zip_fixtures/temp_folder.h"
#include "tests/host/zip_fixtures/zip_builder.h"

namespace {

using namespace zip_fixtures;
using Percents = std::vector<int32_t>;
// Relative path → size in bytes, -1 for a folder.
using Tree = std::map<std::string, long>;

constexpr long kFolder = -1;

// Three entries: a small text, a large incompressible file, a small text.
std::vector<EntrySpec> ThreeEntries(uint16_t flags = 0, size_t bigSize = 100000) {
  std::string noise(bigSize, '\0');
  uint32_t state = 12345;
  for (char& byte : noise) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<char>(state >> 24);
  }
  std::vector<EntrySpec> entries = {FileEntry("a.txt", std::string(1000, 'a')),
                                    FileEntry("big.bin", noise),
                                    FileEntry("c.txt", std::string(500, 'c'))};
  for (EntrySpec& entry : entries) entry.flags = flags;
  return entries;
}

const Tree kAllThree = {{"a.txt", 1000}, {"big.bin", 100000}, {"c.txt", 500}};
const Tree kAsBefore = {};

// The child's session, and the report at which the sink cancels through it
// (-1: never; kCancelBefore: before the extraction begins, as a stop while
// the installer stages its archive).
constexpr int kCancelBefore = -2;
ExtractionSession* childSession = nullptr;
int cancelAtReport = -1;
// Existing targets the child opens and hands to the extraction, as the
// installer's click does.
std::vector<std::string> handedOver;
// Whether the child makes the destination ready on the session's thread
// first, as the installer does while it writes the archive.
bool prepareFirst = false;

void Record(uint32_t done, uint32_t total, ExtractionJob& job) {
  auto& reports = *static_cast<Percents*>(job.sinkContext);
  reports.push_back(ProgressPercent(done, total));
  if (static_cast<int>(reports.size()) == cancelAtReport + 1) childSession->RequestCancel();
}

// Root keeps write access to read-only folders; the child gives up the
// capabilities that allow it, so that permissions hold as for anyone else.
void DropPermissionOverrides() {
  __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) != 0) return;
  data[0].effective &=
      ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
  syscall(SYS_capset, &header, data);
}

struct Outcome {
  bool exitedNormally = false;
  int32_t result = 99;
  Percents reports;
  ExtractionFailure failure;
  int journalFlushes = 0;
};

// What a close fails with, for the files of one name.
struct CloseFault {
  std::string name;
  int error = EIO;
  std::string afterOpenOf = "";  // the close waits until this file is opened
};

// Runs the engine in a child process with an optional file-size limit (and
// SIGXFSZ ignored, so that a write past it fails instead of killing), after
// arm (faults of support/file_faults.h), cancelling at report cancelAt.
Outcome ExtractInChild(const std::string& archive, const std::string& destination,
                       rlim_t fileSizeLimit, const CloseFault& closeFails,
                       const std::function<void()>& arm = nullptr, int cancelAt = -1) {
  int channel[2];
  if (pipe(channel) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    alarm(60);  // a hang ends as a failure, not as a stuck test
    DropPermissionOverrides();
    if (fileSizeLimit != 0) {
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit = {fileSizeLimit, fileSizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (!closeFails.name.empty()) {
      FailClosesOf(closeFails.name, closeFails.error, closeFails.afterOpenOf);
    }
    if (arm) arm();
    ExtractionSession session;
    childSession = &session;
    std::vector<OpenTarget> opened;
    for (const std::string& name : handedOver) {
      OpenTarget target{EntryTarget(WindowsPath(destination), name), ReplacedFile(), {}, {}, {}};
      if (target.file.Open(target.target) != FileFailure::kNone) _exit(4);
      opened.push_back(std::move(target));
    }
    session.HandOverOpenTargets(std::move(opened));
    if (prepareFirst) session.BeginPreparing(WindowsPath(destination));
    if (cancelAt == kCancelBefore) session.RequestCancel();
    cancelAtReport = cancelAt;
    Percents reports;
    ExtractionFailure failure;
    const int32_t result =
        ExtractArchiveWithSink(WindowsPath(archive).c_str(), WindowsPath(destination).c_str(),
                               &Record, nullptr, &reports, &failure, false, &session);
    session.FinishBackupRemoval();  // _exit below ends the process without the destructor
    // The result, the cause, whether the backup folder was untrusted, the
    // journal's flushes (when counted), the reports, the failure's target, then the files it could
    // not put back, each after a tab, and those it could not remove, each after a line feed.
    std::vector<int32_t> message = {result, static_cast<int32_t>(failure.cause),
                                    static_cast<int32_t>(failure.untrusted), JournalFlushes(),
                                    static_cast<int32_t>(reports.size())};
    message.insert(message.end(), reports.begin(), reports.end());
    std::string target = failure.target;
    for (const std::string& path : failure.unrestored) target += "\t" + path;
    for (const std::string& path : failure.unremoved) target += "\n" + path;
    const bool sent =
        write(channel[1], message.data(), message.size() * sizeof(int32_t)) ==
            static_cast<ssize_t>(message.size() * sizeof(int32_t)) &&
        write(channel[1], target.data(), target.size()) == static_cast<ssize_t>(target.size());
    _exit(sent ? 0 : 3);
  }
  close(channel[1]);
  std::string message;
  char chunk[4096];
  for (ssize_t got; (got = read(channel[0], chunk, sizeof(chunk))) > 0;) message.append(chunk, got);
  close(channel[0]);
  int status = 0;
  Outcome outcome;
  if (child < 0 || waitpid(child, &status, 0) != child) return outcome;
  outcome.exitedNormally = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  const auto number = [&message](size_t at) {
    int32_t value = 0;
    std::memcpy(&value, message.data() + at * sizeof(int32_t), sizeof(value));
    return value;
  };
  if (message.size() < 5 * sizeof(int32_t)) return outcome;
  outcome.result = number(0);
  outcome.failure.cause = static_cast<FileFailure>(number(1));
  outcome.failure.untrusted = number(2) != 0;
  outcome.journalFlushes = number(3);
  const size_t count = static_cast<size_t>(number(4));
  if (message.size() < (5 + count) * sizeof(int32_t)) return outcome;
  for (size_t i = 0; i < count; ++i) outcome.reports.push_back(number(5 + i));
  outcome.failure.target = message.substr((5 + count) * sizeof(int32_t));
  for (size_t feed; (feed = outcome.failure.target.rfind('\n')) != std::string::npos;) {
    outcome.failure.unremoved.insert(outcome.failure.unremoved.begin(),
                                     outcome.failure.target.substr(feed + 1));
    outcome.failure.target.resize(feed);
  }
  for (size_t tab; (tab = outcome.failure.target.rfind('\t')) != std::string::npos;) {
    outcome.failure.unrestored.insert(outcome.failure.unrestored.begin(),
                                      outcome.failure.target.substr(tab + 1));
    outcome.failure.target.resize(tab);
  }
  return outcome;
}

// Everything below folder, with sizes; prefix names the folder's level.
// Calls visit(relative path, full path, status) for everything below
// folder, a folder before its contents.
void Walk(
    const std::string& folder, const std::string& prefix,
    const std::function<void(const std::string&, const std::string&, const struct stat&)>& visit) {
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) return;
  while (const dirent* item = readdir(listing)) {
    const std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "/" + name;
    struct stat status;
    if (lstat(path.c_str(), &status) != 0) continue;
    visit(prefix + name, path, status);
    if (S_ISDIR(status.st_mode)) Walk(path, prefix + name + "/", visit);
  }
  closedir(listing);
}

Tree ListTree(const std::string& folder) {
  Tree tree;
  Walk(folder, "", [&tree](const std::string& relative, const std::string&, const struct stat& s) {
    tree[relative] = S_ISDIR(s.st_mode) ? kFolder : static_cast<long>(s.st_size);
  });
  return tree;
}

// Everything below folder as it is, by relative path: permissions, and a
// file's modification time and bytes (a folder's own time changes with
// what is made and removed in it); "" holds whether folder exists.
using Snapshot = std::map<std::string, std::string>;

Snapshot SnapshotOf(const std::string& folder) {
  Snapshot snapshot;
  struct stat status;
  snapshot[""] = stat(folder.c_str(), &status) == 0 ? "exists" : "absent";
  Walk(folder, "",
       [&snapshot](const std::string& relative, const std::string& path, const struct stat& s) {
         std::string facts = std::to_string(s.st_mode);
         if (S_ISLNK(s.st_mode)) {
           char target[4096];
           const ssize_t length = readlink(path.c_str(), target, sizeof(target));
           facts += " -> " + std::string(target, length > 0 ? static_cast<size_t>(length) : 0);
         } else if (!S_ISDIR(s.st_mode)) {
           facts += " " + std::to_string(s.st_mtim.tv_sec) + "." +
                    std::to_string(s.st_mtim.tv_nsec) + " " + ReadBytes(path);
         }
         snapshot[relative] = facts;
       });
  return snapshot;
}

// What is outside the destination folder of the work folder.
Tree OutsideDestination(const TempFolder& folder) {
  Tree tree = ListTree(folder.path());
  for (auto it = tree.begin(); it != tree.end();) {
    const bool inside =
        it->first.compare(0, 4, "dest") == 0 && (it->first.size() == 4 || it->first[4] == '/');
    it = inside ? tree.erase(it) : std::next(it);
  }
  return tree;
}

struct Workspace {
  TempFolder folder;
  std::string archive = folder / "tool.zip";
  std::string destination = folder / "dest";
};

struct FaultCase {
  std::string what;
  std::string archive;  // the archive's bytes
  std::function<void(Workspace&)> prepare;
  rlim_t fileSizeLimit;
  int32_t result;
  Percents reports;
  // What the destination holds after a result of 1; after a failure it is
  // as it was, to the byte and the time, and this is kAsBefore.
  Tree destinationTree;
  CloseFault closeFails = {};  // the name of a file whose close fails
  // Why it failed and where, when that is asserted.
  FileFailure cause = FileFailure::kNone;
  std::string failedEntry = "";         // the failing entry's name; "." for the destination itself
  std::function<void()> arm = nullptr;  // further faults, armed in the child
  int cancelAtReport = -1;              // the report at which the sink cancels
};

void RunCase(const FaultCase& c, const std::vector<EntrySpec>& entries) {
  SCOPED_TRACE(c.what);
  Workspace space;
  WriteBytes(space.archive, c.archive);
  WriteBytes(space.folder / "sibling.txt", "outside");
  if (c.prepare) c.prepare(space);
  const Tree outsideBefore = OutsideDestination(space.folder);
  const Snapshot destinationBefore = SnapshotOf(space.destination);

  const Outcome outcome = ExtractInChild(space.archive, space.destination, c.fileSizeLimit,
                                         c.closeFails, c.arm, c.cancelAtReport);
  ASSERT_TRUE(outcome.exitedNormally);
  EXPECT_EQ(outcome.result, c.result);
  EXPECT_EQ(outcome.reports, c.reports);
  if (c.result == 0) {
    ASSERT_TRUE(c.destinationTree.empty()) << "a failure leaves the destination as it was";
    EXPECT_EQ(SnapshotOf(space.destination), destinationBefore);
  } else {
    EXPECT_EQ(ListTree(space.destination), c.destinationTree);
  }
  EXPECT_EQ(OutsideDestination(space.folder), outsideBefore);
  if (c.cause != FileFailure::kNone) {
    EXPECT_EQ(static_cast<int>(outcome.failure.cause), static_cast<int>(c.cause));
    const std::string where = WindowsPath(space.destination);
    EXPECT_EQ(outcome.failure.target,
              c.failedEntry == "." ? where : EntryTarget(where, c.failedEntry));
  }
  // A file holds the start of its entry's content, all of it at full size.
  for (const EntrySpec& entry : entries) {
    const auto found = c.destinationTree.find(entry.name);
    if (found != c.destinationTree.end() && found->second >= 0 &&
        found->second <= static_cast<long>(entry.data.size())) {
      // Compared as a whole, not printed: a mismatch would print megabytes.
      EXPECT_TRUE(ReadBytes(space.destination + "/" + entry.name) ==
                  entry.data.substr(0, static_cast<size_t>(found->second)))
          << entry.name << " does not hold the start of its entry's data";
    }
  }
}

TEST(ExtractFaults, FileSystemRefusals) {
  const std::vector<EntrySpec> entries = ThreeEntries();
  const std::string archive = BuildZip(entries).bytes;
  // A target of exactly 260 bytes for big.bin while a.txt's has 258.
  const auto longDestination = [](Workspace& space) {
    const size_t used = space.folder.path().size() + std::string("/dest/").size() + 1 + 7;
    space.destination = space.folder / ("dest/" + std::string(260 - used, 'd'));
  };
  const FaultCase cases[] = {
      {"file-size limit inside the second entry", archive, nullptr, 40000, 0, {0, 33}, kAsBefore},
      {"file-size limit inside the first entry", archive, nullptr, 600, 0, {0}, kAsBefore},
      {"file-size limit equal to the first entry's size",
       archive,
       nullptr,
       1000,
       0,
       {0, 33},
       kAsBefore},
      {"destination below a read-only folder",
       archive,
       [](Workspace& space) {
         mkdir((space.folder / "locked").c_str(), 0555);
         space.destination = space.folder / "locked/sub/dest";
       },
       0,
       0,
       {0},
       {},
       {},
       FileFailure::kAccessDenied,
       "."},
      {"destination through a regular file",
       archive,
       [](Workspace& space) {
         WriteBytes(space.folder / "plain", "file");
         space.destination = space.folder / "plain/dest";
       },
       0,
       0,
       {0},
       {}},
      {"read-only destination folder",
       archive,
       [](Workspace& space) { mkdir(space.destination.c_str(), 0555); },
       0,
       0,
       {0},
       {},
       {},
       FileFailure::kAccessDenied,
       "."},
      {"target that is a folder",
       archive,
       [](Workspace& space) {
         mkdir(space.destination.c_str(), 0755);
         mkdir((space.destination + "/big.bin").c_str(), 0755);
         WriteBytes(space.destination + "/big.bin/kept", "kept");
       },
       0,
       0,
       {0, 33},
       kAsBefore},
      {"target of 260 bytes", archive, longDestination, 0, 0, {0, 33}, kAsBefore},
  };
  for (const FaultCase& c : cases) RunCase(c, entries);

  // The folder entry at index 4 where a file already is.
  const std::vector<EntrySpec> ten = TenEntriesWithFolder();
  RunCase({"folder entry where a file is",
           BuildZip(ten).bytes,
           [](Workspace& space) {
             mkdir(space.destination.c_str(), 0755);
             WriteBytes(space.destination + "/data", "file");
           },
           0,
           0,
           {0, 10, 20, 30, 40},
           kAsBefore},
          ten);
}

// Files are written and closed on background threads while the calling
// thread reads the next entries: a failure found there ends the extraction
// at its entry, as one on the calling thread does, and no file of a later
// entry stays, though later entries were already on their way.
TEST(ExtractFaults, FailuresWithLaterEntriesInFlight) {
  std::vector<EntrySpec> entries = ThreeEntries();
  for (int i = 0; i < 60; ++i) {
    const std::string name = "later" + std::to_string(i) + ".txt";
    entries.push_back(FileEntry(name, std::string(100 + i, 'l')));
  }
  const uint32_t total = static_cast<uint32_t>(entries.size());
  const std::string archive = BuildZip(entries).bytes;
  // The state after a failure at entry index: the reports of the entries
  // before it, the closing report of their share, and the destination as
  // it was.
  const auto failedAt = [&](const std::string& what, uint32_t index, rlim_t limit,
                            const CloseFault& closeFails) {
    Percents reports;
    for (uint32_t done = 0; done < index; ++done) reports.push_back(ProgressPercent(done, total));
    reports.push_back(ProgressPercent(index, total));
    return FaultCase{what, archive, nullptr, limit, 0, reports, kAsBefore, closeFails};
  };
  RunCase(failedAt("a write of the second entry fails", 1, 40000, {}), entries);
  // A later file the user already had is as it was. (Longer than the
  // entry's data, so that any write would show.)
  FaultCase untouched = failedAt("a write fails before an existing later file", 1, 40000, {});
  untouched.prepare = [](Workspace& space) {
    mkdir(space.destination.c_str(), 0755);
    WriteBytes(space.destination + "/later5.txt", std::string(1000, 'o'));
  };
  RunCase(untouched, entries);
  RunCase(failedAt("the close of the second entry fails", 1, 0, {"big.bin"}), entries);
  RunCase(failedAt("the close of a later entry fails", 33, 0, {"later30.txt"}), entries);
}

// A failure found only at a close, after the writer went on: a file begun
// meanwhile that replaces one of the user's gives way to the user's again,
// a new one is removed, and so are the files and folders of earlier
// entries. The close waits until the later file is open, so the failure
// comes while it is being written.
TEST(ExtractFaults, ALateCloseFailureLeavesNoFileHalfWritten) {
  std::vector<EntrySpec> entries = {FileEntry("a.txt", std::string(1000, 'a')),
                                    FileEntry("k.txt", std::string(700, 'k')),
                                    FileEntry("big.bin", ""), FileEntry("after.txt", "after")};
  for (unsigned i = 0; entries[2].data.size() < 12000000; ++i) {
    entries[2].data += "round " + std::to_string(i * 7919 % 100003) + "\n";
  }
  RunCase({"an existing file begun before the failure is known",
           BuildZip(entries).bytes,
           [](Workspace& space) {
             mkdir(space.destination.c_str(), 0755);
             WriteBytes(space.destination + "/big.bin", "the user's old version");
           },
           0,
           0,
           {0, ProgressPercent(1, 4)},
           kAsBefore,
           {"k.txt", EIO, "big.bin"}},
          entries);
  RunCase({"a new file begun before the failure is known",
           BuildZip(entries).bytes,
           nullptr,
           0,
           0,
           {0, ProgressPercent(1, 4)},
           kAsBefore,
           {"k.txt", EIO, "big.bin"}},
          entries);

  // A folder entry whose parent has no entry of its own makes both levels;
  // both go.
  const std::vector<EntrySpec> nested = {
      FileEntry("a.txt", std::string(1000, 'a')), FileEntry("k.txt", std::string(700, 'k')),
      FolderEntry("outer/inner/"), FileEntry("outer/inner/x.txt", "x")};
  RunCase({"a later folder entry that made its parent too",
           BuildZip(nested).bytes,
           nullptr,
           0,
           0,
           {0, ProgressPercent(1, 4)},
           kAsBefore,
           {"k.txt", EIO, "x.txt"}},
          nested);

  // The writer waits for the close of the first same.txt before it creates
  // the second; that close fails, and neither is created over the other.
  const std::string second(2000, 's');
  const std::vector<EntrySpec> twice = {FileEntry("same.txt", second.substr(0, 1000)),
                                        FileEntry("same.txt", second)};
  RunCase({"the failing file's name again later",
           BuildZip(twice).bytes,
           nullptr,
           0,
           0,
           {0},
           kAsBefore,
           {"same.txt"}},
          twice);
}

// A failure says why, and where: the cause as the system gave it, and the
// target it happened at (refusals of the file system above say the same).
TEST(ExtractFaults, FailuresNameTheirCause) {
  const std::vector<EntrySpec> entries = ThreeEntries();
  const std::string archive = BuildZip(entries).bytes;
  std::vector<EntrySpec> badCrc = entries;
  badCrc[1].corruptCrc = true;
  const FaultCase cases[] = {
      {"a close that finds the disk full",
       archive,
       nullptr,
       0,
       0,
       {0, 33},
       kAsBefore,
       CloseFault{"big.bin", ENOSPC},
       FileFailure::kDiskFull,
       "big.bin"},
      {"a close that fails otherwise",
       archive,
       nullptr,
       0,
       0,
       {0, 33},
       kAsBefore,
       CloseFault{"big.bin", EIO},
       FileFailure::kOther,
       "big.bin"},
      {"data that does not match its CRC-32",
       BuildZip(badCrc).bytes,
       nullptr,
       0,
       0,
       {0, 33},
       kAsBefore,
       {},
       FileFailure::kOther,
       "big.bin"},
  };
  for (const FaultCase& c : cases) RunCase(c, entries);
}

// A program running from a target holds it open: Linux refuses to write an
// executable while it runs, as Windows refuses a file opened without
// sharing.
TEST(ExtractFaults, TargetHeldByARunningProgram) {
  const std::string program = ReadBytes("/bin/sleep");
  // The held file keeps its size: the program's, larger than the entry.
  const std::vector<EntrySpec> entries = ThreeEntries(0, 1000);
  ASSERT_GT(program.size(), 1000u);
  static pid_t running = -1;
  const FaultCase c = {
      "big.bin is a running program",
      BuildZip(entries).bytes,
      [&program](Workspace& space) {
        mkdir(space.destination.c_str(), 0755);
        const std::string path = space.destination + "/big.bin";
        WriteBytes(path, program);
        chmod(path.c_str(), 0755);
        running = fork();
        if (running == 0) {
          execl(path.c_str(), "sleep", "60", static_cast<char*>(nullptr));
          _exit(127);
        }
        // Until the program runs, nothing holds the file. Its
        // process is watched rather than the file opened for
        // writing: an exec meanwhile would fail (ETXTBSY).
        const std::string exe = "/proc/" + std::to_string(running) + "/exe";
        char target[4096];
        for (int i = 0; i < 500; ++i) {
          const ssize_t length = readlink(exe.c_str(), target, sizeof(target));
          if (length > 0 && std::string(target, static_cast<size_t>(length)) == path) {
            return;
          }
          usleep(10000);
        }
      },
      0,
      0,
      {0, 33},
      kAsBefore,
      {},
      FileFailure::kInUse,
      "big.bin"};
  RunCase(c, entries);
  ASSERT_GT(running, 0);
  kill(running, SIGKILL);
  waitpid(running, nullptr, 0);
}

// Nothing of a damaged archive is extracted, and the destination it would
// have made is not there either.
TEST(ExtractFaults, TruncatedArchivesExtractNothing) {
  const std::vector<EntrySpec> entries = ThreeEntries();
  const std::string archive = BuildZip(entries).bytes;
  for (size_t sixteenth = 0; sixteenth < 16; ++sixteenth) {
    const FaultCase c = {"truncated to " + std::to_string(sixteenth) + "/16",
                         archive.substr(0, archive.size() * sixteenth / 16),
                         nullptr,
                         0,
                         0,
                         {0},
                         {}};
    RunCase(c, entries);
  }
}

struct Lie {
  const char* what;
  size_t (*field)(const ZipBytes&);  // where the lie goes
  long change;                       // added to the 32-bit value there
};

std::string WithLie(ZipBytes zip, const Lie& lie) {
  const size_t at = lie.field(zip);
  const uint32_t value = static_cast<uint32_t>(static_cast<unsigned char>(zip.bytes[at])) |
                         static_cast<uint32_t>(static_cast<unsigned char>(zip.bytes[at + 1])) << 8 |
                         static_cast<uint32_t>(static_cast<unsigned char>(zip.bytes[at + 2]))
                             << 16 |
                         static_cast<uint32_t>(static_cast<unsigned char>(zip.bytes[at + 3])) << 24;
  SetU32(zip.bytes, at, value + static_cast<uint32_t>(lie.change));
  return zip.bytes;
}

size_t CompressedSizeOf1(const ZipBytes& zip) { return zip.centralOffsets[1] + 20; }
size_t UncompressedSizeOf1(const ZipBytes& zip) { return zip.centralOffsets[1] + 24; }
size_t LocalOffsetOf1(const ZipBytes& zip) { return zip.centralOffsets[1] + 42; }
// Both entry counts of the end record, as one 32-bit field.
size_t EntryCounts(const ZipBytes& zip) { return zip.endOffset + 8; }
size_t DirectoryOffset(const ZipBytes& zip) { return zip.endOffset + 16; }

TEST(ExtractFaults, DirectoryThatLies) {
  // Sizes and CRC-32 in the local header: every lie about them disagrees
  // with it, and so does every wrong offset; the archive is damaged.
  const std::vector<EntrySpec> plain = ThreeEntries();
  const Lie damaging[] = {
      {"compressed size +1", CompressedSizeOf1, 1},
      {"uncompressed size -1", UncompressedSizeOf1, -1},
      {"local header offset +1", LocalOffsetOf1, 1},
      {"local header offset past the end", LocalOffsetOf1, 1 << 20},
      {"one entry more in the end record", EntryCounts, 0x00010001},
      {"directory offset +1", DirectoryOffset, 1},
      {"directory offset -1", DirectoryOffset, -1},
  };
  for (const Lie& lie : damaging) {
    RunCase({lie.what, WithLie(BuildZip(plain), lie), nullptr, 0, 0, {0}, {}}, plain);
  }
  RunCase({"one entry fewer in the end record",
           WithLie(BuildZip(plain), {"", EntryCounts, -0x00010001}),
           nullptr,
           0,
           1,
           {0, 50, 100},
           {{"a.txt", 1000}, {"big.bin", 100000}}},
          plain);

  // With data descriptors the local header has no sizes to compare: the
  // directory's sizes are used, and the data itself shows the lie.
  //
  // The data runs out 1000 bytes before the end of an entry of several
  // write buffers: the reads that filled the whole buffer before that were
  // written, the last one was not.
  constexpr size_t kBuffer = ZipReader::kWriteBufferSize;
  const std::vector<EntrySpec> longStreamed = ThreeEntries(8, 3 * kBuffer + kBuffer / 2);
  RunCase({"streamed: compressed size short by 1000",
           WithLie(BuildZip(longStreamed), {"", CompressedSizeOf1, -1000}),
           nullptr,
           0,
           0,
           {0, 33},
           kAsBefore},
          longStreamed);

  const std::vector<EntrySpec> streamed = ThreeEntries(8);
  const struct {
    Lie lie;
    int32_t result;
    Percents reports;
    Tree tree;
  } reading[] = {
      {{"streamed: uncompressed size 1 more", UncompressedSizeOf1, 1}, 0, {0, 33}, kAsBefore},
      {{"streamed: uncompressed size 1 less", UncompressedSizeOf1, -1}, 0, {0, 33}, kAsBefore},
      // The deflate stream ends where it ends: extra bytes are not read.
      {{"streamed: compressed size 10 more", CompressedSizeOf1, 10},
       1,
       {0, 33, 66, 100},
       kAllThree},
  };
  for (const auto& r : reading) {
    RunCase(
        {r.lie.what, WithLie(BuildZip(streamed), r.lie), nullptr, 0, r.result, r.reports, r.tree},
        streamed);
  }
}

// A product in five entries, and a previous installation of it: older
// bytes, read-only files, files of distinct times, a file the payload does
// not name.
std::vector<EntrySpec> Product() {
  std::vector<EntrySpec> entries = ThreeEntries();
  entries.insert(entries.begin() + 2, FolderEntry("sub/"));
  entries[3].name = "sub/c.txt";
  entries.push_back(FileEntry("d.txt", "the new d"));
  return entries;
}

void SetTime(const std::string& path, time_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

void PreviousInstallation(Workspace& space) {
  const std::string& dest = space.destination;
  mkdir(dest.c_str(), 0755);
  mkdir((dest + "/sub").c_str(), 0755);
  const std::pair<const char*, const char*> files[] = {{"a.txt", "the old a"},
                                                       {"big.bin", "the old big"},
                                                       {"sub/c.txt", "the old c"},
                                                       {"d.txt", "the old d"},
                                                       {"user.txt", "the user's own"}};
  time_t when = 1300000000;
  for (const auto& file : files) {
    WriteBytes(dest + "/" + file.first, file.second);
    SetTime(dest + "/" + file.first, when += 86400);
  }
  chmod((dest + "/a.txt").c_str(), 0444);
  chmod((dest + "/sub/c.txt").c_str(), 0400);
}

// Where the deflate data of entry index begins.
size_t DataOffset(const ZipBytes& zip, size_t index) {
  const auto u16 = [&](size_t at) {
    return static_cast<size_t>(static_cast<unsigned char>(zip.bytes[at])) |
           static_cast<size_t>(static_cast<unsigned char>(zip.bytes[at + 1])) << 8;
  };
  const size_t header = zip.localOffsets[index];
  return header + 30 + u16(header + 26) + u16(header + 28);
}

// All or nothing: a failure at any step of any entry, or a cancel, leaves
// the destination as it was to the byte, the permission and the time: over
// a previous installation every replaced file is back and the user's own
// file untouched; over nothing, nothing, not even the destination.
TEST(ExtractFaults, AllOrNothingAtEveryStep) {
  const std::vector<EntrySpec> entries = Product();
  std::vector<EntrySpec> badCrc = entries;
  badCrc[3].corruptCrc = true;
  ZipBytes badDeflate = BuildZip(entries);
  badDeflate.bytes[DataOffset(badDeflate, 1)] = static_cast<char>(0xFF);  // no block type 3
  const struct Step {
    const char* what;
    std::string archive;
    rlim_t fileSizeLimit;
    CloseFault closeFails;
    std::function<void()> arm;
    int cancelAt;
    FileFailure cause;
  } steps[] = {
      {"a create fails",
       BuildZip(entries).bytes,
       0,
       {},
       [] { FailCreatesOf("c.txt", ENOSPC); },
       -1,
       FileFailure::kDiskFull},
      {"a write fails", BuildZip(entries).bytes, 40000, {}, nullptr, -1, FileFailure::kOther},
      {"the inflate fails", badDeflate.bytes, 0, {}, nullptr, -1, FileFailure::kOther},
      {"a CRC-32 differs", BuildZip(badCrc).bytes, 0, {}, nullptr, -1, FileFailure::kOther},
      {"a CRC-32 differs, and no backup may replace the new a.txt",
       BuildZip(badCrc).bytes,
       0,
       {},
       [] { RefuseReplacingRenamesTo("a.txt", EACCES); },
       -1,
       FileFailure::kOther},
      {"the last close fails",
       BuildZip(entries).bytes,
       0,
       {"d.txt", EIO},
       nullptr,
       -1,
       FileFailure::kOther},
      {"a cancel from another thread once big.bin is created",
       BuildZip(entries).bytes,
       0,
       {},
       [] { CallAtCreateOf("big.bin", [] { childSession->RequestCancel(); }); },
       -1,
       FileFailure::kCancelled},
      {"a cancel at the first report",
       BuildZip(entries).bytes,
       0,
       {},
       nullptr,
       0,
       FileFailure::kCancelled},
      {"a cancel at the last entry's report",
       BuildZip(entries).bytes,
       0,
       {},
       nullptr,
       4,
       FileFailure::kCancelled},
  };
  const struct Before {
    const char* what;
    bool previous;
    bool handOver;
    bool prepare;
  } befores[] = {{"", false, false, false},
                 {", over a previous one", true, false, false},
                 {", handed over open", true, true, false},
                 {", handed over and moved aside first", true, true, true},
                 {", the folder made first", false, false, true}};
  for (const Step& step : steps) {
    for (const Before& found : befores) {
      SCOPED_TRACE(std::string(step.what) + found.what);
      Workspace space;
      WriteBytes(space.archive, step.archive);
      if (found.previous) PreviousInstallation(space);
      handedOver.clear();
      if (found.handOver) handedOver = {"a.txt", "big.bin", "sub/c.txt", "d.txt"};
      prepareFirst = found.prepare;
      const Snapshot before = SnapshotOf(space.destination);
      const Tree outside = OutsideDestination(space.folder);
      const Outcome outcome = ExtractInChild(space.archive, space.destination, step.fileSizeLimit,
                                             step.closeFails, step.arm, step.cancelAt);
      ASSERT_TRUE(outcome.exitedNormally);
      EXPECT_EQ(outcome.result, 0);
      EXPECT_EQ(static_cast<int>(outcome.failure.cause), static_cast<int>(step.cause));
      EXPECT_TRUE(outcome.failure.unrestored.empty());
      EXPECT_EQ(SnapshotOf(space.destination), before);
      EXPECT_EQ(OutsideDestination(space.folder), outside);
      EXPECT_NE(outcome.reports.back(), 100);
    }
  }
  handedOver.clear();
  prepareFirst = false;
}

// Made ready while the archive was to be written, which then never came:
// the files moved aside go back, and a folder made for it goes.
TEST(ExtractFaults, APreparationNoExtractionFollowsIsUndone) {
  for (const bool previous : {true, false}) {
    SCOPED_TRACE(previous ? "over a previous installation" : "into a new folder");
    Workspace space;
    if (previous) PreviousInstallation(space);
    handedOver.clear();
    if (previous) handedOver = {"a.txt", "big.bin", "sub/c.txt", "d.txt"};
    prepareFirst = true;
    const Snapshot before = SnapshotOf(space.destination);
    const Outcome outcome = ExtractInChild(space.archive, space.destination, 0, {});
    prepareFirst = false;
    handedOver.clear();
    ASSERT_TRUE(outcome.exitedNormally);
    EXPECT_EQ(outcome.result, -1);
    EXPECT_EQ(SnapshotOf(space.destination), before);
  }
}

// More replaced files than one folder of backups takes: all come back
// after a failure, and all go, with their folders, after a completion.
TEST(ExtractFaults, ManyReplacedFilesComeBackOrGo) {
  std::vector<EntrySpec> entries;
  for (int i = 0; i < 150; ++i) {
    entries.push_back(FileEntry("f" + std::to_string(i) + ".txt", "new " + std::to_string(i)));
  }
  std::vector<EntrySpec> damaged = entries;
  damaged.back().corruptCrc = true;
  const auto previous = [](Workspace& space) {
    mkdir(space.destination.c_str(), 0755);
    for (int i = 0; i < 150; ++i) {
      const std::string path = space.destination + "/f" + std::to_string(i) + ".txt";
      WriteBytes(path, "old " + std::to_string(i));
      SetTime(path, 1300000000 + i);
    }
  };
  for (const bool fails : {true, false}) {
    SCOPED_TRACE(fails ? "the last entry fails" : "it completes");
    Workspace space;
    WriteBytes(space.archive, BuildZip(fails ? damaged : entries).bytes);
    previous(space);
    const Snapshot before = SnapshotOf(space.destination);
    const Outcome outcome = ExtractInChild(space.archive, space.destination, 0, {});
    ASSERT_TRUE(outcome.exitedNormally);
    EXPECT_EQ(outcome.result, fails ? 0 : 1);
    if (fails) {
      EXPECT_EQ(SnapshotOf(space.destination), before);
    } else {
      EXPECT_EQ(ListTree(space.destination).size(), 150u) << "no backup left";
      EXPECT_EQ(ReadBytes(space.destination + "/f149.txt"), "new 149");
    }
  }
}

// A backup that cannot be put back is named, and stays whole in the backup
// folder, where the next extraction into the folder finds it and puts it
// back before it does anything else.
TEST(ExtractFaults, ARefusedRestoreIsNamedAndNothingIsLost) {
  Workspace space;
  WriteBytes(space.archive, BuildZip(Product()).bytes);
  PreviousInstallation(space);
  const Snapshot before = SnapshotOf(space.destination);
  const Outcome refused = ExtractInChild(space.archive, space.destination, 0, {"d.txt", EIO},
                                         [] { RefuseRenamesTo("a.txt", EACCES); });
  ASSERT_TRUE(refused.exitedNormally);
  EXPECT_EQ(refused.result, 0);
  EXPECT_EQ(refused.failure.unrestored,
            std::vector<std::string>{EntryTarget(WindowsPath(space.destination), "a.txt")});
  const std::string backups = space.destination + "/" + InstallJournal::kBackupFolderName;
  const Tree kept = ListTree(backups);
  ASSERT_EQ(kept.count("0/0"), 1u) << "the old a.txt, whole";
  EXPECT_EQ(ReadBytes(backups + "/0/0"), "the old a");
  EXPECT_FALSE(PathExists(WindowsPath(space.destination + "/a.txt")));

  const Outcome next = ExtractInChild(space.archive, space.destination, 0, {}, nullptr, 0);
  ASSERT_TRUE(next.exitedNormally);
  EXPECT_EQ(static_cast<int>(next.failure.cause), static_cast<int>(FileFailure::kCancelled));
  EXPECT_EQ(SnapshotOf(space.destination), before);
}

// The process killed part-way leaves its journal: the next extraction into
// the folder puts the previous installation back first, then goes on as
// usual, and leaves no backup either way.
TEST(ExtractFaults, AKilledExtractionIsUndoneByTheNext) {
  const std::vector<EntrySpec> entries = Product();
  enum class Next { kCancelledBefore, kCancelled, kCompletes };
  for (const bool movedFirst : {false, true})
    for (const Next next : {Next::kCancelledBefore, Next::kCancelled, Next::kCompletes}) {
      const bool completes = next == Next::kCompletes;
      SCOPED_TRACE(completes                        ? "the next completes"
                   : next == Next::kCancelledBefore ? "the next is cancelled before it begins"
                                                    : "the next is cancelled");
      SCOPED_TRACE(movedFirst ? "the killed one moved every file aside first" : "");
      Workspace space;
      WriteBytes(space.archive, BuildZip(entries).bytes);
      PreviousInstallation(space);
      const Snapshot before = SnapshotOf(space.destination);
      if (movedFirst) handedOver = {"a.txt", "big.bin", "sub/c.txt", "d.txt"};
      prepareFirst = movedFirst;
      const Outcome killed =
          ExtractInChild(space.archive, space.destination, 0, {}, [] { KillAtCreateOf("d.txt"); });
      prepareFirst = false;
      EXPECT_FALSE(killed.exitedNormally);
      EXPECT_TRUE(
          PathExists(WindowsPath(space.destination + "/" + InstallJournal::kBackupFolderName)));

      // Found and held open before the undo of the killed one, as the
      // installer's click finds them.
      handedOver = {"a.txt", "big.bin"};
      const int cancelAt = completes ? -1 : next == Next::kCancelled ? 0 : kCancelBefore;
      const Outcome again =
          ExtractInChild(space.archive, space.destination, 0, {}, nullptr, cancelAt);
      handedOver.clear();
      ASSERT_TRUE(again.exitedNormally);
      if (!completes) {
        EXPECT_EQ(SnapshotOf(space.destination), before);
        continue;
      }
      EXPECT_EQ(again.result, 1);
      Tree installed = {{"a.txt", 1000},    {"big.bin", 100000}, {"sub", kFolder},
                        {"sub/c.txt", 500}, {"d.txt", 9},        {"user.txt", 14}};
      EXPECT_EQ(ListTree(space.destination), installed);
    }
}

TEST(ExtractFaults, NamesThatWouldLeaveTheDestination) {
  const char* const names[] = {"../sibling.txt", "a/../../sibling.txt", "..\\sibling.txt",
                               "C:sibling.txt",  "C:\\sibling.txt",     "\\sibling.txt"};
  std::vector<std::string> all(std::begin(names), std::end(names));
  all.push_back(std::string(300, 'n'));
  all.push_back(std::string(300, '.'));
  for (const std::string& name : all) {
    std::vector<EntrySpec> entries = ThreeEntries();
    entries[1].name = name;
    RunCase({name.substr(0, 30), BuildZip(entries).bytes, nullptr, 0, 0, {0}, {}}, entries);
  }
}

// A journal found in the folder is read as untrusted input: one that names
// anything outside the folder, through a link, or in a form no installation
// writes, or a backup folder the user made, is not acted on at all. The
// click refuses it (Inspect) and so does the extraction, and neither the
// folder nor anything outside it changes.
TEST(ExtractFaults, AJournalThatNamesWhatItMayNotIsNotActedOn) {
  const struct Planted {
    const char* what;
    std::string journal;  // empty: none
    std::function<void(Workspace&)> also;
  } planted[] = {
      {"a made file up and out", "F\t..\\victim\\a.txt\n", nullptr},
      {"a made file by its whole path", "F\tVICTIM_A\n", nullptr},
      {"a made file on a drive", "F\tC:\\victim\\a.txt\n", nullptr},
      {"a made file from the root", "F\t\\victim\\a.txt\n", nullptr},
      {"a stream", "F\ta.txt:x\n", nullptr},
      {"a backup up and out", "B\t..\\..\\plant.txt\ta.txt\n", nullptr},
      {"a target up and out, its backup planted", "B\t0\\0\t..\\victim\\b.txt\n",
       [](Workspace& space) {
         mkdir((space.destination + "/~bk/0").c_str(), 0755);
         WriteBytes(space.destination + "/~bk/0/0", "planted");
       }},
      {"a completed journal naming ..", "B\t0\\0\t..\\victim\\b.txt\nC\n",
       [](Workspace& space) {
         mkdir((space.destination + "/~bk/0").c_str(), 0755);
         WriteBytes(space.destination + "/~bk/0/0", "planted");
       }},
      {"a malformed line", "F\ta.txt\nQ\tb.txt\n", nullptr},
      {"more made levels than the path has", "O\t999\n", nullptr},
      {"a path through a link", "F\tlinked\\a.txt\n",
       [](Workspace& space) { symlink("../victim", (space.destination + "/linked").c_str()); }},
      {"a backup the journal does not name", "F\td.txt\n",
       [](Workspace& space) {
         mkdir((space.destination + "/~bk/0").c_str(), 0755);
         WriteBytes(space.destination + "/~bk/0/0", "someone's");
       }},
      {"a user's own ~bk", "",
       [](Workspace& space) { WriteBytes(space.destination + "/~bk/notes.txt", "mine"); }},
      {"a ~bk that is a link elsewhere", "",
       [](Workspace& space) {
         rmdir((space.destination + "/~bk").c_str());
         symlink("../victim", (space.destination + "/~bk").c_str());
       }},
  };
  for (const Planted& plant : planted) {
    SCOPED_TRACE(plant.what);
    Workspace space;
    WriteBytes(space.archive, BuildZip(Product()).bytes);
    PreviousInstallation(space);
    const std::string victim = space.folder / "victim";
    mkdir(victim.c_str(), 0755);
    WriteBytes(victim + "/a.txt", "the victim's a");
    chmod((victim + "/a.txt").c_str(), 0444);
    WriteBytes(victim + "/b.txt", "the victim's b");
    WriteBytes(space.folder / "plant.txt", "planted");
    mkdir((space.destination + "/~bk").c_str(), 0755);
    std::string journal = plant.journal;
    const size_t whole = journal.find("VICTIM_A");
    if (whole != std::string::npos) journal.replace(whole, 8, WindowsPath(victim + "/a.txt"));
    if (!journal.empty()) WriteBytes(space.destination + "/~bk/journal", journal);
    if (plant.also) plant.also(space);
    const Snapshot before = SnapshotOf(space.destination);
    const Snapshot outside = SnapshotOf(space.folder.path());

    EXPECT_EQ(InstallJournal::Inspect(WindowsPath(space.destination)),
              InstallJournal::Found::kUntrusted);
    handedOver = {"a.txt", "d.txt"};
    const Outcome outcome = ExtractInChild(space.archive, space.destination, 0, {});
    handedOver.clear();
    ASSERT_TRUE(outcome.exitedNormally);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_TRUE(outcome.failure.untrusted);
    EXPECT_EQ(SnapshotOf(space.destination), before);
    EXPECT_EQ(SnapshotOf(space.folder.path()), outside);
  }
}

// An extraction ended before its journal had a line leaves a backup folder
// that is empty, or holds an empty journal: the next one removes it and
// changes nothing else.
TEST(ExtractFaults, ABackupFolderEndedBeforeItsFirstLineGoes) {
  for (const bool withJournal : {false, true}) {
    SCOPED_TRACE(withJournal ? "an empty journal" : "no journal");
    Workspace space;
    WriteBytes(space.archive, BuildZip(Product()).bytes);
    PreviousInstallation(space);
    const Snapshot before = SnapshotOf(space.destination);
    mkdir((space.destination + "/~bk").c_str(), 0755);
    if (withJournal) WriteBytes(space.destination + "/~bk/journal", "");
    std::vector<std::string> unrestored;
    EXPECT_EQ(InstallJournal::RecoverInterrupted(WindowsPath(space.destination), unrestored),
              InstallJournal::Found::kRecord);
    EXPECT_TRUE(unrestored.empty());
    EXPECT_EQ(SnapshotOf(space.destination), before);
  }
}

// The writer's first create of a.txt finds the previous one in its way (in
// a child process, which counts from 0); the second makes the new file,
// which a scanner then holds without delete sharing, times times.
int aCreates = 0;
template <int times>
void HoldNewA() {
  if (++aCreates == 2) RefuseDeletesOf("a.txt", EBUSY, times);
}

// What an undo or a removal cannot do at once is tried again for a while
// (a scanner lets go within a second); what still stays is named, stays
// recorded, and the next extraction into the folder finishes it.
TEST(ExtractFaults, WhatCannotGoIsNamedRecordedAndFinishedByTheNext) {
  std::vector<EntrySpec> badCrc = Product();
  badCrc[3].corruptCrc = true;
  const std::string backups = "/" + std::string(InstallJournal::kBackupFolderName);
  for (const bool forGood : {false, true}) {
    SCOPED_TRACE(forGood ? "a new file held for good" : "a new file held, then let go");
    Workspace space;
    WriteBytes(space.archive, BuildZip(badCrc).bytes);
    PreviousInstallation(space);
    const Snapshot before = SnapshotOf(space.destination);
    // a.txt is new: the previous installation's is replaced, and from its
    // creation on the replacement is held without delete sharing, so that
    // it can be neither deleted nor renamed for a while.
    void (*const hold)() = forGood ? &HoldNewA<-1> : &HoldNewA<3>;
    const Outcome failed = ExtractInChild(space.archive, space.destination, 0, {}, [hold] {
      CallAtCreateOf("a.txt", hold);
      RefuseReplacingRenamesTo("a.txt", EBUSY);
    });
    ASSERT_TRUE(failed.exitedNormally);
    EXPECT_EQ(failed.result, 0);
    const std::string a = EntryTarget(WindowsPath(space.destination), "a.txt");
    if (!forGood) {
      EXPECT_TRUE(failed.failure.unremoved.empty());
      EXPECT_TRUE(failed.failure.unrestored.empty());
      EXPECT_EQ(SnapshotOf(space.destination), before);
      continue;
    }
    // The new a.txt stays, and so the old one cannot come back: both named.
    EXPECT_EQ(failed.failure.unremoved, std::vector<std::string>{a});
    EXPECT_EQ(failed.failure.unrestored, std::vector<std::string>{a});
    EXPECT_EQ(ReadBytes(space.destination + "/a.txt"), std::string(1000, 'a'));
    EXPECT_NE(ReadBytes(space.destination + backups + "/journal").find("F\ta.txt\n"),
              std::string::npos);
    // Let go: the next extraction puts the folder back first, then is stopped
    // (an archive whose entries are sound, so that the stop is what ends it).
    WriteBytes(space.archive, BuildZip(Product()).bytes);
    const Outcome next = ExtractInChild(space.archive, space.destination, 0, {}, nullptr, 0);
    ASSERT_TRUE(next.exitedNormally);
    EXPECT_EQ(static_cast<int>(next.failure.cause), static_cast<int>(FileFailure::kCancelled));
    EXPECT_EQ(SnapshotOf(space.destination), before);
  }
  {
    SCOPED_TRACE("a backup held after a completion");
    Workspace space;
    WriteBytes(space.archive, BuildZip(Product()).bytes);
    PreviousInstallation(space);
    handedOver = {"a.txt", "big.bin", "sub/c.txt", "d.txt"};
    const Outcome completed = ExtractInChild(space.archive, space.destination, 0, {},
                                             [] { RefuseDeletesOf("2", EBUSY, -1); });
    handedOver.clear();
    ASSERT_TRUE(completed.exitedNormally);
    EXPECT_EQ(completed.result, 1);
    EXPECT_EQ(ReadBytes(space.destination + backups + "/0/2"), "the old c");
    EXPECT_EQ(ReadBytes(space.destination + backups + "/journal"), "R\t0\\2\n");
    // The next one removes it first, and its own backups after theirs.
    const Outcome next = ExtractInChild(space.archive, space.destination, 0, {});
    ASSERT_TRUE(next.exitedNormally);
    EXPECT_EQ(next.result, 1);
    EXPECT_FALSE(PathExists(WindowsPath(space.destination + backups)));
    EXPECT_EQ(ReadBytes(space.destination + "/sub/c.txt"), std::string(500, 'c'));
  }
}

// A move aside that fails leaves no backup folder behind: the next
// installation into the folder is not blocked by it.
TEST(ExtractFaults, AFailedMoveAsideLeavesNoBackupFolder) {
  for (const bool handOver : {false, true}) {
    SCOPED_TRACE(handOver ? "handed over" : "found by the writer");
    Workspace space;
    WriteBytes(space.archive, BuildZip(Product()).bytes);
    PreviousInstallation(space);
    const Snapshot before = SnapshotOf(space.destination);
    if (handOver) handedOver = {"a.txt"};
    const Outcome refused = ExtractInChild(space.archive, space.destination, 0, {"d.txt", EIO},
                                           [] { RefuseRenamesTo("0", EACCES); });
    handedOver.clear();
    ASSERT_TRUE(refused.exitedNormally);
    EXPECT_EQ(refused.result, 0);
    EXPECT_EQ(SnapshotOf(space.destination), before);
    const Outcome next = ExtractInChild(space.archive, space.destination, 0, {});
    ASSERT_TRUE(next.exitedNormally);
    EXPECT_EQ(next.result, 1);
  }
}

// A replaced file that is a symbolic link is moved aside as the link: what
// it names, which may lie outside the folder, is never moved, replaced or
// deleted, and after a failure the link is back as it was.
TEST(ExtractFaults, AReplacedLinkMovesAsItself) {
  std::vector<EntrySpec> badCrc = Product();
  badCrc[3].corruptCrc = true;
  for (const bool fails : {true, false}) {
    SCOPED_TRACE(fails ? "the extraction fails" : "it completes");
    Workspace space;
    WriteBytes(space.archive, BuildZip(fails ? badCrc : Product()).bytes);
    PreviousInstallation(space);
    const std::string elsewhere = space.folder / "elsewhere.txt";
    WriteBytes(elsewhere, "not the product's");
    unlink((space.destination + "/d.txt").c_str());
    symlink(elsewhere.c_str(), (space.destination + "/d.txt").c_str());
    const Snapshot before = SnapshotOf(space.destination);
    handedOver = {"d.txt"};
    const Outcome outcome = ExtractInChild(space.archive, space.destination, 0, {});
    handedOver.clear();
    ASSERT_TRUE(outcome.exitedNormally);
    EXPECT_EQ(outcome.result, fails ? 0 : 1);
    EXPECT_EQ(ReadBytes(elsewhere), "not the product's");
    struct stat status;
    ASSERT_EQ(lstat((space.destination + "/d.txt").c_str(), &status), 0);
    if (fails) {
      EXPECT_TRUE(S_ISLNK(status.st_mode));
      EXPECT_EQ(SnapshotOf(space.destination), before);
    } else {
      EXPECT_TRUE(S_ISREG(status.st_mode));
      EXPECT_EQ(ReadBytes(space.destination + "/d.txt"), "the new d");
    }
  }
}

// What the undo after a power loss relies on is on the disk before the
// change it records: every backup is named by a flushed line before it is
// moved, and the completion before any backup goes. The click's files cost
// one flush for all and the completion one; a file only the writer finds in
// its way costs one of its own.
TEST(ExtractFaults, TheJournalIsOnTheDiskBeforeWhatDependsOnIt) {
  for (const bool handOver : {true, false}) {
    SCOPED_TRACE(handOver ? "the click's files, moved aside first" : "found by the writer");
    Workspace space;
    WriteBytes(space.archive, BuildZip(Product()).bytes);
    PreviousInstallation(space);
    if (handOver) handedOver = {"a.txt", "big.bin", "sub/c.txt", "d.txt"};
    prepareFirst = handOver;
    const Outcome outcome =
        ExtractInChild(space.archive, space.destination, 0, {}, [] { CheckJournalOrder(); });
    handedOver.clear();
    prepareFirst = false;
    ASSERT_TRUE(outcome.exitedNormally) << "a change came before its record reached the disk";
    EXPECT_EQ(outcome.result, 1);
    EXPECT_EQ(outcome.journalFlushes, handOver ? 2 : 5);
    EXPECT_FALSE(PathExists(WindowsPath(space.destination + "/~bk")));
  }
}

// The writer meets its failure while the thread that moves the replaced
// files aside in advance is renaming one (and holds the lock that guards
// them): the undo waits for that rename and puts back every file the
// thread moved. Forced: the writer's create of the first entry, which
// fails, waits until the thread is inside the rename of c.txt, and that
// rename waits until the writer has met its failure.
std::mutex meeting;
std::condition_variable met;
bool threadRenaming = false;
bool writerFailing = false;

void AtTheSecondBackup() {
  std::unique_lock<std::mutex> held(meeting);
  threadRenaming = true;
  met.notify_all();
  met.wait(held, [] { return writerFailing; });
}

void AtTheFailingCreate() {
  std::unique_lock<std::mutex> held(meeting);
  met.wait(held, [] { return threadRenaming; });
  writerFailing = true;
  met.notify_all();
}

TEST(ExtractFaults, AFailureWhileTheAdvanceMovesGoOnPutsEveryMovedFileBack) {
  Workspace space;
  WriteBytes(space.archive, BuildZip({FileEntry("b.txt", "new b"), FileEntry("a.txt", "new a"),
                                      FileEntry("c.txt", "new c")})
                                .bytes);
  mkdir(space.destination.c_str(), 0755);
  WriteBytes(space.destination + "/a.txt", "old a");
  WriteBytes(space.destination + "/c.txt", "old c");
  const Snapshot before = SnapshotOf(space.destination);
  handedOver = {"a.txt", "c.txt"};
  prepareFirst = true;
  const Outcome outcome = ExtractInChild(space.archive, space.destination, 0, {}, [] {
    CheckJournalOrder();
    // a.txt's backup is "0\\0", c.txt's "0\\1".
    CallAtRenameTo("1", &AtTheSecondBackup);
    CallAtCreateOf("b.txt", &AtTheFailingCreate);
    FailCreatesOf("b.txt", EACCES);
  });
  handedOver.clear();
  prepareFirst = false;
  ASSERT_TRUE(outcome.exitedNormally) << "a change came before its record reached the disk";
  EXPECT_EQ(outcome.result, 0);
  EXPECT_EQ(outcome.failure.cause, FileFailure::kAccessDenied);
  EXPECT_EQ(SnapshotOf(space.destination), before);
  EXPECT_FALSE(PathExists(WindowsPath(space.destination + "/~bk")));
}

// An undo meets a new file that another program holds with delete
// sharing: it cannot be replaced, but it can be renamed. It goes into the
// backup folder under a name the journal on the disk gives it first, the
// original takes its name back, and nothing of either stays.
TEST(ExtractFaults, AnUndoSetsAHeldNewFileAsideOnTheRecordFirst) {
  std::vector<EntrySpec> badCrc = Product();
  badCrc[3].corruptCrc = true;
  Workspace space;
  WriteBytes(space.archive, BuildZip(badCrc).bytes);
  PreviousInstallation(space);
  const Snapshot before = SnapshotOf(space.destination);
  const Outcome failed = ExtractInChild(space.archive, space.destination, 0, {}, [] {
    CheckJournalOrder();
    RefuseReplacingRenamesTo("a.txt", EBUSY);
  });
  ASSERT_TRUE(failed.exitedNormally) << "a change came before its record reached the disk";
  EXPECT_EQ(failed.result, 0);
  EXPECT_TRUE(failed.failure.unrestored.empty());
  EXPECT_TRUE(failed.failure.unremoved.empty());
  EXPECT_EQ(SnapshotOf(space.destination), before);
}

}  // namespace
