#include "platform/file_probes.h"

#include <windows.h>

#include "platform/win32/scoped_handle.h"

namespace {

// 0 when the file opened (and is closed again), else why it did not.
DWORD OpenUnshared(const std::string& path, DWORD access) {
  ScopedHandle file(CreateFileA(path.c_str(), access, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  return file.valid() ? 0 : GetLastError();
}

bool InUse(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
         error == ERROR_USER_MAPPED_FILE;
}

}  // namespace

bool HeldByAnotherProgram(const std::string& path) {
  const DWORD error = OpenUnshared(path, GENERIC_WRITE);
  if (error == 0) return false;
  if (InUse(error)) return true;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (error != ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) !=
          FILE_ATTRIBUTE_READONLY) {
    return false;
  }
  return InUse(OpenUnshared(path, GENERIC_READ));
}

FileFailure TryNewFile(const std::string& folder) {
  // A name of this process, numbered on in the unlikely case it is taken.
  const unsigned long process = GetCurrentProcessId();
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    char name[64];
    wsprintfA(name, "~install-check-%lx-%u.tmp", process, attempt);
    ScopedHandle probe(CreateFileA(
        (folder + name).c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (probe.valid()) return FileFailure::kNone;
    if (GetLastError() == ERROR_FILE_EXISTS) continue;
    return LastFileFailure();
  }
  return FileFailure::kOther;
}
