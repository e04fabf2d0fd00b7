#include "tests/host/support/close_fault.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

char armedName[256] = {};
int armedError = EIO;

bool Armed(int fd) {
  if (armedName[0] == '\0') return false;
  char link[64];
  char path[4096];
  snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, path, sizeof(path) - 1);
  if (length <= 0) return false;
  path[length] = '\0';
  const char* last = std::strrchr(path, '/');
  return std::strcmp(last != nullptr ? last + 1 : path, armedName) == 0;
}

}  // namespace

void FailClosesOf(const std::string& name, int error) {
  std::strncpy(armedName, name.c_str(), sizeof(armedName) - 1);
  armedError = error;
}

extern "C" int __real_close(int fd);

extern "C" int __wrap_close(int fd) {
  const bool fail = Armed(fd);
  const int result = __real_close(fd);
  if (!fail || result != 0) return result;
  errno = armedError;
  return -1;
}
