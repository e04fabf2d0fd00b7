// An existing file about to be replaced or kept, held open from the moment
// it is found free until it has been moved aside or the installation ended:
// opened as the extraction's writer opens a file (for writing, sharing
// nothing; a read-only one, which nobody may open for writing, for reading
// without sharing, which meets the same sharing rules) and with the right to
// rename it, so that one open both proves that no other program holds it and
// moves it. It is also opened for reading, so that a file whose content is
// the payload's can be found out through the same handle and kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_failure.h"

// A file's attributes and times (file_times.h); a time of 0 is unknown, and
// setting it leaves the file's own.
struct FileState {
  uint32_t attributes = 0;
  uint64_t creationTime = 0;
  uint64_t accessTime = 0;
  uint64_t writeTime = 0;
};

// What an open file is.
struct HeldFileFacts {
  uint64_t size = 0;
  uint32_t links = 0;  // its names (hard links)
  bool link = false;   // a reparse point (a symbolic link, a placeholder, ...)
  FileState state;
};

class ReplacedFile {
 public:
  ReplacedFile() = default;
  ~ReplacedFile() { Close(); }
  ReplacedFile(ReplacedFile&& other) noexcept;
  ReplacedFile& operator=(ReplacedFile&& other) noexcept;
  ReplacedFile(const ReplacedFile&) = delete;
  ReplacedFile& operator=(const ReplacedFile&) = delete;

  // kNone when it is open; kInUse when another program holds the file open
  // in any way or runs it; kAccessDenied for a folder; else why not.
  FileFailure Open(const std::string& path);
  // Opens a file another program may hold (a running product), for reading
  // it and setting its attributes and times only, sharing everything: it can
  // be kept, never moved.
  FileFailure OpenShared(const std::string& path);
  bool IsOpen() const { return handle_ != kNoHandle; }

  // What the file is; false when the system could not say.
  bool ReadFacts(HeldFileFacts& facts);
  // Reads the file's next bytes, from its start on: got is 0 at its end.
  bool Read(void* buffer, size_t size, size_t& got);
  // Gives the file state's attributes and its known times.
  bool SetState(const FileState& state);

  // Gives the file the name newPath on the same volume (never over an
  // existing file), through the open handle; it stays open. False, with
  // the cause in LastFileFailure, when the system refused.
  bool MoveTo(const std::string& newPath);
  // The same, over a file at newPath (not one Windows refuses to replace:
  // read-only, or held by another program).
  bool MoveOver(const std::string& newPath);

  void Close();

 private:
  bool Rename(const std::string& newPath, bool replace);

  static constexpr intptr_t kNoHandle = -1;
  intptr_t handle_ = kNoHandle;  // a HANDLE on Windows, a descriptor elsewhere
  std::string path_;             // elsewhere: the name it has now
};
