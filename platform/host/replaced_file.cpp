#include "platform/replaced_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "platform/host/file_timespec.h"
#include "platform/host/native_path.h"

ReplacedFile::ReplacedFile(ReplacedFile&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoHandle)), path_(std::move(other.path_)) {}

ReplacedFile& ReplacedFile::operator=(ReplacedFile&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, kNoHandle);
    path_ = std::move(other.path_);
  }
  return *this;
}

// Linux has no sharing modes; what it refuses is writing to a running
// program (ETXTBSY), as Windows refuses a file held without sharing. A
// descriptor does not rename its file: the path is kept for that.
FileFailure ReplacedFile::Open(const std::string& path) {
  Close();
  const NativePath native(path);
  struct stat status;
  if (lstat(native.c_str(), &status) != 0) return LastFileFailure();
  // A symbolic link is held as itself: it is the link that moves.
  if (S_ISLNK(status.st_mode)) {
    const int link = open(native.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (link < 0) return LastFileFailure();
    handle_ = link;
    path_ = path;
    return FileFailure::kNone;
  }
  if (S_ISDIR(status.st_mode)) {
    errno = EACCES;
    return FileFailure::kAccessDenied;
  }
  const bool readOnly = (status.st_mode & S_IWUSR) == 0;
  const int fd = open(native.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (fd < 0) return LastFileFailure();
  handle_ = fd;
  path_ = path;
  return FileFailure::kNone;
}

// Reading shares with anything, a running program included.
FileFailure ReplacedFile::OpenShared(const std::string& path) {
  Close();
  const int fd = open(NativePath(path).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return LastFileFailure();
  handle_ = fd;
  path_ = path;
  return FileFailure::kNone;
}

// Linux has one attribute of Windows' that matters here: read-only, the
// owner's write permission; and no creation time a program could set.
bool ReplacedFile::ReadFacts(HeldFileFacts& facts) {
  struct stat status;
  if (fstat(static_cast<int>(handle_), &status) != 0) return false;
  facts.size = static_cast<uint64_t>(status.st_size);
  facts.links = static_cast<uint32_t>(status.st_nlink);
  facts.link = S_ISLNK(status.st_mode);
  facts.state.attributes = (status.st_mode & S_IWUSR) != 0 ? 0x80 : 0x01;
  facts.state.creationTime = 0;
  facts.state.accessTime = ToFileTime(status.st_atim);
  facts.state.writeTime = ToFileTime(status.st_mtim);
  return true;
}

bool ReplacedFile::Read(void* buffer, size_t size, size_t& got) {
  const ssize_t read = ::read(static_cast<int>(handle_), buffer, size);
  got = read > 0 ? static_cast<size_t>(read) : 0;
  return read >= 0;
}

bool ReplacedFile::SetState(const FileState& state) {
  const int fd = static_cast<int>(handle_);
  struct stat status;
  if (fstat(fd, &status) != 0) return false;
  const mode_t mode = (state.attributes & 0x01) != 0 ? (status.st_mode & 07777) & ~S_IWUSR
                                                     : (status.st_mode & 07777) | S_IWUSR;
  const timespec times[2] = {ToTimespec(state.accessTime), ToTimespec(state.writeTime)};
  return fchmod(fd, mode) == 0 && futimens(fd, times) == 0;
}

bool ReplacedFile::MoveTo(const std::string& newPath) { return Rename(newPath, false); }

bool ReplacedFile::MoveOver(const std::string& newPath) { return Rename(newPath, true); }

bool ReplacedFile::Rename(const std::string& newPath, bool replace) {
  if (renameat2(AT_FDCWD, NativePath(path_).c_str(), AT_FDCWD, NativePath(newPath).c_str(),
                replace ? 0 : RENAME_NOREPLACE) != 0) {
    return false;
  }
  path_ = newPath;
  return true;
}

void ReplacedFile::Close() {
  if (handle_ != kNoHandle) close(static_cast<int>(handle_));
  handle_ = kNoHandle;
}
