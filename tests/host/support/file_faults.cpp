#include "tests/host/support/file_faults.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Written before the extraction's threads start, read by them afterwards.
std::string failingCreate;
int createError = 0;
std::string killingCreate;
std::string callingCreate;
void (*createAction)() = nullptr;
std::string callingRename;
void (*renameAction)() = nullptr;
std::string refusedRename;
int renameError = 0;
bool onlyReplacing = false;
std::string refusedDelete;
int deleteError = 0;
int deletesLeft = 0;  // -1: every one
bool checkingJournal = false;
int journalFlushes = 0;
std::string flushedJournal;  // what the last flush of the journal put on the disk

const char* LastComponent(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

// The backup's name as the journal spells it ("<shard>\\<slot>"), when path
// is a backup in a "~bk" folder; empty otherwise.
std::string BackupNameOf(const char* path) {
  const char* folder = std::strstr(path, "/~bk/");
  if (folder == nullptr) return std::string();
  std::string name = folder + 5;
  const size_t slash = name.find('/');
  if (slash == std::string::npos) return std::string();
  name[slash] = '\\';
  return name;
}

void OrderBroken(const char* what, const char* path) {
  std::fprintf(stderr, "journal order: %s %s before the journal on the disk said so\n", what, path);
  _exit(86);
}

// Whether the flushed journal names backup as one that only goes (an R
// line).
bool OnlyGoes(const std::string& backup) {
  const std::string line = "R\t" + backup + "\n";
  return flushedJournal.compare(0, line.size(), line) == 0 ||
         flushedJournal.find("\n" + line) != std::string::npos;
}

// Whether a move to path, when it goes into a backup folder, is recorded.
bool BackupMoveRecorded(const char* to) {
  const std::string backup = BackupNameOf(to);
  return backup.empty() || flushedJournal.find("\t" + backup + "\t") != std::string::npos ||
         OnlyGoes(backup);
}

// What the last flush of a journal written whole put on the disk, before
// it takes the journal's name.
std::string flushedNewJournal;

}  // namespace

void FailCreatesOf(const std::string& name, int error) {
  failingCreate = name;
  createError = error;
}

void KillAtCreateOf(const std::string& name) { killingCreate = name; }

void CallAtCreateOf(const std::string& name, void (*action)()) {
  callingCreate = name;
  createAction = action;
}

void CallAtRenameTo(const std::string& name, void (*action)()) {
  callingRename = name;
  renameAction = action;
}

void RefuseReplacingRenamesTo(const std::string& name, int error) {
  RefuseRenamesTo(name, error);
  onlyReplacing = true;
}

void RefuseRenamesTo(const std::string& name, int error) {
  onlyReplacing = false;
  refusedRename = name;
  renameError = error;
}

void RefuseDeletesOf(const std::string& name, int error, int times) {
  refusedDelete = name;
  deleteError = error;
  deletesLeft = times;
}

int OpenFault(const char* path, int flags) {
  if ((flags & O_ACCMODE) == O_RDONLY || (flags & O_CREAT) == 0) return 0;
  const char* name = LastComponent(path);
  if (!killingCreate.empty() && killingCreate == name) raise(SIGKILL);
  if (createAction != nullptr && callingCreate == name) createAction();
  if (!failingCreate.empty() && failingCreate == name) {
    errno = createError;
    return -1;
  }
  return 0;
}

extern "C" int __real_renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                                unsigned flags);

extern "C" int __wrap_renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                                unsigned flags) {
  if (renameAction != nullptr && callingRename == LastComponent(to)) renameAction();
  if (!refusedRename.empty() && refusedRename == LastComponent(to) &&
      (!onlyReplacing || (flags & RENAME_NOREPLACE) == 0)) {
    errno = renameError;
    return -1;
  }
  // A holder that shares no deleting keeps the file from a rename too.
  if (!refusedDelete.empty() && refusedDelete == LastComponent(from) && deletesLeft != 0) {
    errno = deleteError;
    return -1;
  }
  if (checkingJournal && !BackupMoveRecorded(to)) OrderBroken("the move to", to);
  const int result = __real_renameat2(fromFolder, from, toFolder, to, flags);
  if (checkingJournal && result == 0 && std::strcmp(LastComponent(from), "journal.new") == 0 &&
      std::strcmp(LastComponent(to), "journal") == 0) {
    flushedJournal = flushedNewJournal;
  }
  return result;
}

extern "C" int __real_unlink(const char* path);

extern "C" int __wrap_unlink(const char* path) {
  const size_t flushed = flushedJournal.size();
  if (checkingJournal && !BackupNameOf(path).empty() && !OnlyGoes(BackupNameOf(path)) &&
      (flushed < 2 || flushedJournal.compare(flushed - 2, 2, "C\n") != 0)) {
    OrderBroken("the deletion of", path);
  }
  if (!refusedDelete.empty() && refusedDelete == LastComponent(path) && deletesLeft != 0) {
    if (deletesLeft > 0) --deletesLeft;
    errno = deleteError;
    return -1;
  }
  return __real_unlink(path);
}

void CheckJournalOrder() {
  checkingJournal = true;
  journalFlushes = 0;
  flushedJournal.clear();
  flushedNewJournal.clear();
}

int JournalFlushes() { return journalFlushes; }

extern "C" int __real_fdatasync(int fd);

extern "C" int __wrap_fdatasync(int fd) {
  const int result = __real_fdatasync(fd);
  char link[64];
  char path[4096];
  std::snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, path, sizeof(path) - 1);
  if (checkingJournal && length > 0) {
    path[length] = '\0';
    const bool whole = std::strcmp(LastComponent(path), "journal.new") == 0;
    if (whole || std::strcmp(LastComponent(path), "journal") == 0) {
      ++journalFlushes;
      // The descriptor is open for writing only: the bytes are read by path.
      std::ifstream flushed(path, std::ios::binary);
      (whole ? flushedNewJournal : flushedJournal)
          .assign(std::istreambuf_iterator<char>(flushed), {});
    }
  }
  return result;
}
