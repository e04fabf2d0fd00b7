#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>

#include "platform/host/file_timespec.h"
#include "platform/host/native_path.h"

namespace {

constexpr uint32_t kReadOnlyAttribute = 0x1;
// The process's file mode mask, as the kernel reports it (read, not set:
// umask() would change it for every thread while asked); 0777 + 1 when the
// kernel does not say.
constexpr mode_t kUnknownMask = 01000;
mode_t FileModeMask() {
  static const mode_t mask = [] {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("Umask:", 0) != 0) continue;
      char* end = nullptr;
      const unsigned long mask = std::strtoul(line.c_str() + 6, &end, 8);
      return end != line.c_str() + 6 && mask <= 0777 ? static_cast<mode_t>(mask) : kUnknownMask;
    }
    return kUnknownMask;
  }();
  return mask;
}

// The mode a file created now with the given mode gets; 0 when unknown.
uint32_t CreatedMode(mode_t mode) {
  const mode_t mask = FileModeMask();
  return mask == kUnknownMask ? 0 : mode & ~mask & 07777;
}

}  // namespace

OutputFile::OutputFile(OutputFile&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoHandle)),
      knownDisk_(other.knownDisk_),
      createdMode_(other.createdMode_) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, kNoHandle);
    knownDisk_ = other.knownDisk_;
    createdMode_ = other.createdMode_;
  }
  return *this;
}

// Hidden, system and archive have no Linux equivalent, and Linux has no
// sharing modes: only read-only is kept, as a missing write permission.
// Extraction mostly creates new files: one created here is an ordinary file
// for certain, which spares IsDisk a system call; only when something is
// already at the path is it opened again to be replaced.
bool OutputFile::Create(const std::string& path, uint32_t fileAttributes) {
  Close();
  const mode_t mode = (fileAttributes & kReadOnlyAttribute) != 0 ? 0444 : 0666;
  const NativePath native(path);
  int fd = open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  knownDisk_ = fd >= 0;
  createdMode_ = fd >= 0 ? CreatedMode(mode) : 0;
  if (fd < 0 && errno == EEXIST)
    fd = open(native.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return false;
  handle_ = fd;
  return true;
}

bool OutputFile::CreateNew(const std::string& path, uint32_t fileAttributes, bool& exists) {
  Close();
  const mode_t mode = (fileAttributes & kReadOnlyAttribute) != 0 ? 0444 : 0666;
  const int fd = open(NativePath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  exists = fd < 0 && errno == EEXIST;
  if (fd < 0) return false;
  knownDisk_ = true;
  createdMode_ = CreatedMode(mode);
  handle_ = fd;
  return true;
}

bool OutputFile::Write(const void* bytes, size_t size) {
  const char* next = static_cast<const char*>(bytes);
  while (size > 0) {
    const ssize_t written = write(static_cast<int>(handle_), next, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    next += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool OutputFile::Flush() { return fdatasync(static_cast<int>(handle_)) == 0; }

bool OutputFile::IsDisk() const {
  if (knownDisk_) return true;
  struct stat status;
  return fstat(static_cast<int>(handle_), &status) == 0 && S_ISREG(status.st_mode);
}

// Linux keeps no creation time that a program could set.
void OutputFile::SetTimes(uint64_t /*creationTime*/, uint64_t accessTime, uint64_t writeTime) {
  const timespec times[2] = {ToTimespec(accessTime), ToTimespec(writeTime)};
  futimens(static_cast<int>(handle_), times);
}

// Normal on Linux is the owner's write permission, the one attribute of the
// four that FILE_ATTRIBUTE_NORMAL clears that Linux has. A file this open
// created has known permissions: on many small files the one system call
// fewer is a twentieth of the extraction (docs/benchmarks.md).
bool OutputFile::SetTimesAndNormal(uint64_t creationTime, uint64_t accessTime, uint64_t writeTime) {
  SetTimes(creationTime, accessTime, writeTime);
  const int fd = static_cast<int>(handle_);
  if (createdMode_ != 0) {
    return (createdMode_ & S_IWUSR) != 0 || fchmod(fd, createdMode_ | S_IWUSR) == 0;
  }
  struct stat status;
  if (fstat(fd, &status) != 0) return false;
  if ((status.st_mode & S_IWUSR) != 0) return true;
  return fchmod(fd, (status.st_mode & 07777) | S_IWUSR) == 0;
}

bool OutputFile::Close() {
  const bool ok = handle_ == kNoHandle || close(static_cast<int>(handle_)) == 0;
  handle_ = kNoHandle;
  knownDisk_ = false;
  createdMode_ = 0;
  return ok;
}
