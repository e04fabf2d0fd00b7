// Why a file operation failed, in the terms a user can act on.
#pragma once

#include <cstdint>

enum class FileFailure : uint8_t {
  kNone,
  kDiskFull,      // no space left on the volume (or the user's quota)
  kInUse,         // another program holds the file open
  kAccessDenied,  // no permission, or a read-only volume
  kOther,
  kCancelled,  // not the file system's: the extraction was asked to stop and undo
};

// The cause of the calling thread's last failed file operation
// (GetLastError on Windows, errno elsewhere); call it right after the
// failing call, before any other.
FileFailure LastFileFailure();
