// An extracted file being written: created with the entry's attributes and
// no sharing, filled, given the entry's times, closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile() { Close(); }
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // CreateFileA(path, GENERIC_WRITE, no sharing, no security attributes,
  // CREATE_ALWAYS, fileAttributes, no template): an existing file is
  // replaced, unless it is read-only, or hidden or system where
  // fileAttributes are not. Elsewhere a read-only attribute means no write
  // permission.
  bool Create(const std::string& path, uint32_t fileAttributes);

  // CreateFileA(path, GENERIC_WRITE, no sharing, no security attributes,
  // CREATE_NEW, fileAttributes, no template): only where nothing is at
  // path. On failure, exists tells whether that was the reason.
  bool CreateNew(const std::string& path, uint32_t fileAttributes, bool& exists);

  // Writes all bytes; false when the system wrote fewer.
  bool Write(const void* bytes, size_t size);

  // FlushFileBuffers: what was written is on the disk when it returns (a
  // power loss keeps it), not only in the system's cache.
  bool Flush();

  // GetFileType(...) == FILE_TYPE_DISK: an ordinary file on a volume.
  bool IsDisk() const;

  // SetFileTime with the three file times; a time of 0 (unknown) is left as
  // the system set it, and elsewhere the creation time cannot be set.
  void SetTimes(uint64_t creationTime, uint64_t accessTime, uint64_t writeTime);

  // The three file times as SetTimes sets them and FILE_ATTRIBUTE_NORMAL
  // alone, through the open handle in one call (SetFileInformationByHandle
  // with FILE_BASIC_INFO): no second open of the file by its path, which
  // under Wine is a trip to the server and on Windows a full open that a
  // virus scanner's filter sees too. False when the system refused; the
  // caller then resets the attributes by path after the close.
  bool SetTimesAndNormal(uint64_t creationTime, uint64_t accessTime, uint64_t writeTime);

  // False when the system reports a failure of the close (the data may not
  // have reached the disk); true when nothing was open.
  bool Close();

 private:
  static constexpr intptr_t kNoHandle = -1;
  intptr_t handle_ = kNoHandle;
  // Set when creating the file already showed it to be an ordinary file on a
  // volume, so that IsDisk need not ask the system.
  bool knownDisk_ = false;
  // Where files have permission bits: those the file got when this open
  // created it, 0 when unknown, so that making it normal need not ask for
  // them first.
  uint32_t createdMode_ = 0;
};
