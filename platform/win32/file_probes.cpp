#include "platform/file_probes.h"

#include <windows.h>

#include "platform/win32/scoped_handle.h"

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
