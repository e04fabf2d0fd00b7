// ZipReader: one ZIP archive file as a numbered list of entries (0-based, in
// central-directory order), each with its name, Windows attributes and file
// times, and each file entry written to a target file on request.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "extract/archive_stream.h"
#include "extract/zip_entry_info.h"
#include "unzip.h"

class OutputFile;

// Where the data of a file entry goes, round by round: each round is read
// into a buffer of ZipReader::kWriteBufferSize bytes that the sink lends.
class EntryDataSink {
 public:
  virtual ~EntryDataSink() = default;
  // The buffer for the next round; null stops the copy (a failure).
  virtual unsigned char* LendBuffer() = 0;
  // The round's bytes, in the buffer lent last; the sink owns it again.
  // False stops the copy (a failure).
  virtual bool Deliver(unsigned char* buffer, size_t size) = 0;
  // The buffer lent last, unused: the round delivered nothing.
  virtual void GiveBack(unsigned char* buffer) = 0;
};

class ZipReader {
 public:
  static constexpr size_t kNameBufferSize = 260;
  // One read of the entry's data and one write of what it delivered per
  // round. 256 KB measured fastest on large entries (fewer inflate calls,
  // window copies and system calls than 16 or 64 KB) and no slower on small
  // ones, while the buffer, the inflate window and the input block still fit
  // a core's second-level cache, which 1 MB does not.
  static constexpr size_t kWriteBufferSize = 262144;

  ZipReader();
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  // Opens the file for reading, shared for reading only, and reads the
  // archive's directory. False when either fails; nothing stays open then.
  bool OpenArchive(const std::string& archivePath);
  // The same for an archive held in memory, which must outlive the reader's
  // use of it.
  bool OpenArchiveBytes(const unsigned char* bytes, size_t size);

  // The number of entries the archive's directory lists.
  int32_t EntryCount() const { return entryCount_; }

  // The information of entry index, or null when the index is out of range
  // or the entry cannot be extracted correctly: its local header disagrees
  // with the directory, its method is neither stored nor deflate, it is
  // encrypted, its name has 260 bytes or more or would leave the
  // destination. The result stays valid until the next call.
  const ZipEntryInfo* GetEntry(int32_t index);

  // Writes file entry index to targetPath (at most 259 bytes, folder
  // existing). False when the file cannot be created, on a read, inflate or
  // write error, and when the data does not match the entry's size or
  // CRC-32; the partial file then stays, without the entry's times.
  bool ExtractToFile(int32_t index, const std::string& targetPath);

  // Reads file entry index's data into sink, in whole rounds as
  // ExtractToFile writes them. True when every round was delivered and the
  // data matches the entry's size and CRC-32; after a failure the rounds
  // delivered before it stand.
  bool ReadEntryData(int32_t index, EntryDataSink& sink);

  void CloseArchive();

  // Reads the archive file has served since it was opened, and the reads of
  // the file they took (diagnostics).
  uint64_t ArchiveReadCount() const { return stream_.ReadCount(); }
  uint64_t ArchiveFileReadCount() const { return stream_.FileReadCount(); }

 private:
  bool OpenDirectory();
  bool PositionAt(int32_t index);
  // What the data copy needs of an entry besides its information.
  struct DataFacts {
    uint64_t compressedSize = 0;
    uint32_t crc = 0;
    uint32_t method = 0;
  };

  bool ReadCurrentEntry(ZipEntryInfo& info, DataFacts& facts);
  bool ReadLocalExtraField(size_t& length);
  void ApplyTimes(ZipEntryInfo& info, uint32_t dosDateTime, size_t extraLength) const;
  bool CopyEntryData(EntryDataSink& sink, uint64_t& written);
  bool CopyStoredData(EntryDataSink& sink, uint64_t& written);
  void CloseOpenEntry();

  ArchiveStream stream_;
  unzFile archive_ = nullptr;
  int32_t entryCount_ = 0;
  int32_t currentEntry_ = -1;  // the dependency's current entry, -1 unknown
  int32_t openEntry_ = -1;
  int32_t cachedIndex_ = -1;
  ZipEntryInfo cachedInfo_;
  DataFacts cachedFacts_;
  ZipEntryInfo scratchInfo_;  // filled first, so a failure keeps the cache
  std::vector<unsigned char> extraField_;
  std::unique_ptr<unsigned char[]> writeBuffer_;
};
