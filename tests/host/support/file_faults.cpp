#include "tests/host/support/file_faults.h"

#include <fcntl.h>
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Written before the extraction's threads start, read by them afterwards.
std::string failingCreate;
int createError = 0;
std::string killingCreate;
std::string callingCreate;
void (*createAction)() = nullptr;
std::string refusedRename;
int renameError = 0;
bool onlyReplacing = false;
std::string refusedDelete;
int deleteError = 0;
int deletesLeft = 0;  // -1: every one

const char* LastComponent(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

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
  if (!refusedRename.empty() && refusedRename == LastComponent(to) &&
      (!onlyReplacing || (flags & RENAME_NOREPLACE) == 0)) {
    errno = renameError;
    return -1;
  }
  return __real_renameat2(fromFolder, from, toFolder, to, flags);
}

extern "C" int __real_unlink(const char* path);

extern "C" int __wrap_unlink(const char* path) {
  if (!refusedDelete.empty() && refusedDelete == LastComponent(path) && deletesLeft != 0) {
    if (deletesLeft > 0) --deletesLeft;
    errno = deleteError;
    return -1;
  }
  return __real_unlink(path);
}
