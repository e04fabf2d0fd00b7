/*
 * Refuses opens for writing on read-only regular files while a ReadOnlyRefusal object lives, its
 * constructor and destructor switching a process-wide flag that __wrap_open reads; opens that pass
 * go on to the armed file faults and then to the real open().
 */
#include "tests/host/support/read_only_refusal.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>

#include "tests/host/support/close_fault.h"
#include "tests/host/support/file_faults.h"

namespace {

std::atomic<bool> armed{false};
std::atomic<int> refusals{0};

}  // namespace

ReadOnlyRefusal::ReadOnlyRefusal() {
  // The count restarts before arming, so it covers this object alone, and it stays readable after
  // the destructor.
  refusals = 0;
  armed = true;
}

ReadOnlyRefusal::~ReadOnlyRefusal() { armed = false; }

int ReadOnlyRefusal::Refusals() { return refusals; }

extern "C" int __real_open(const char* path, int flags, ...);

extern "C" int __wrap_open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  // A path that stat cannot find passes, so a create is left alone.
  struct stat status;
  // A create of a new file finds any file in its way first, as Windows'
  // CREATE_NEW does.
  if (armed && (flags & O_ACCMODE) != O_RDONLY && (flags & O_EXCL) == 0 &&
      stat(path, &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & S_IWUSR) == 0) {
    ++refusals;
    errno = EACCES;
    return -1;
  }
  if (OpenFault(path, flags) != 0) return -1;
  const int fd = __real_open(path, flags, mode);
  if (fd >= 0 && (flags & O_ACCMODE) != O_RDONLY) NoteOpenedForWriting(path);
  return fd;
}
