// An existing file about to be replaced, held open from the moment it is
// found free until it has been moved aside: opened as the extraction's
// writer opens a file (for writing, sharing nothing; a read-only one, which
// nobody may open for writing, for reading without sharing, which meets the
// same sharing rules) and with the right to rename it, so that one open
// both proves that no other program holds it and moves it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file_failure.h"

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
  bool IsOpen() const { return handle_ != kNoHandle; }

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
