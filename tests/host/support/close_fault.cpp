#include "tests/host/support/close_fault.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

char armedName[256] = {};
int armedError = EIO;
char awaitedName[256] = {};
std::atomic<bool> awaitedOpened{false};

const char* LastComponent(const char* path) {
  const char* last = std::strrchr(path, '/');
  return last != nullptr ? last + 1 : path;
}

bool Armed(int fd) {
  if (armedName[0] == '\0') return false;
  char link[64];
  char path[4096];
  snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, path, sizeof(path) - 1);
  if (length <= 0) return false;
  path[length] = '\0';
  return std::strcmp(LastComponent(path), armedName) == 0;
}

void AwaitTheOpen() {
  for (int waited = 0; awaitedName[0] != '\0' && !awaitedOpened && waited < 20000; ++waited) {
    usleep(1000);
  }
}

}  // namespace

void FailClosesOf(const std::string& name, int error, const std::string& afterOpenOf) {
  std::strncpy(armedName, name.c_str(), sizeof(armedName) - 1);
  std::strncpy(awaitedName, afterOpenOf.c_str(), sizeof(awaitedName) - 1);
  armedError = error;
}

void NoteOpenedForWriting(const char* path) {
  if (awaitedName[0] != '\0' && std::strcmp(LastComponent(path), awaitedName) == 0) {
    awaitedOpened = true;
  }
}

extern "C" int __real_close(int fd);

extern "C" int __wrap_close(int fd) {
  const bool fail = Armed(fd);
  if (fail) AwaitTheOpen();
  const int result = __real_close(fd);
  if (!fail || result != 0) return result;
  errno = armedError;
  return -1;
}
