#include "platform/file_probes.h"

#include <windows.h>

#include "platform/file_failure.h"
#include "platform/win32/scoped_handle.h"

bool HeldByAnotherProgram(const std::string& path) {
  ScopedHandle file(CreateFileA(path.c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return !file.valid() && LastFileFailure() == FileFailure::kInUse;
}

bool WritingRefused(const std::string& folder) {
  // A name of this process, numbered on in the unlikely case it is taken.
  const unsigned long process = GetCurrentProcessId();
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    char name[64];
    wsprintfA(name, "~install-check-%lx-%u.tmp", process, attempt);
    ScopedHandle probe(CreateFileA(
        (folder + name).c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (probe.valid()) return false;
    if (GetLastError() == ERROR_FILE_EXISTS) continue;
    return LastFileFailure() == FileFailure::kAccessDenied;
  }
  return false;
}
