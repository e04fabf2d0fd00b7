#include "platform/replaced_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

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
  const int fd = open(native.c_str(), (readOnly ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
  if (fd < 0) return LastFileFailure();
  handle_ = fd;
  path_ = path;
  return FileFailure::kNone;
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
