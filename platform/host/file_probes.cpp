#include "platform/file_probes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/host/native_path.h"

// As on Windows: a name of this process, numbered on in the unlikely case it
// is taken, removed again at once.
FileFailure TryNewFile(const std::string& folder) {
  const std::string stem = folder + "~install-check-" + std::to_string(getpid()) + "-";
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const NativePath probe(stem + std::to_string(attempt) + ".tmp");
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      unlink(probe.c_str());
      return FileFailure::kNone;
    }
    if (errno != EEXIST) return LastFileFailure();
  }
  return FileFailure::kOther;
}
