#include "extract/zip_reader.h"

#include <climits>
#include <utility>

#include "extract/crc/zip_crc32.h"
#include "extract/zip_entry_rules.h"
#include "platform/file_times.h"
#include "platform/output_file.h"

ZipReader::ZipReader() = default;

ZipReader::~ZipReader() { CloseArchive(); }

bool ZipReader::OpenArchive(const std::string& archivePath) {
  CloseArchive();
  return stream_.Open(archivePath) && OpenDirectory();
}

bool ZipReader::OpenArchiveBytes(const unsigned char* bytes, size_t size) {
  CloseArchive();
  return stream_.OpenBytes(bytes, size) && OpenDirectory();
}

bool ZipReader::OpenDirectory() {
  zlib_filefunc64_def functions;
  ArchiveStream::FillFileFunctions(functions);
  // The stream is already open; the dependency takes it as the file's name.
  archive_ = unzOpen2_64(&stream_, &functions);
  unz_global_info64 global;
  if (archive_ == nullptr || unzGetGlobalInfo64(archive_, &global) != UNZ_OK) {
    CloseArchive();
    return false;
  }
  entryCount_ =
      global.number_entry > INT32_MAX ? INT32_MAX : static_cast<int32_t>(global.number_entry);
  currentEntry_ = 0;  // opening leaves the dependency at the first entry
  return true;
}

void ZipReader::CloseArchive() {
  CloseOpenEntry();
  if (archive_ != nullptr) unzClose(archive_);
  archive_ = nullptr;
  stream_.Close();
  entryCount_ = 0;
  currentEntry_ = -1;
  cachedIndex_ = -1;
}

void ZipReader::CloseOpenEntry() {
  if (openEntry_ == -1) return;
  unzCloseCurrentFile(archive_);
  openEntry_ = -1;
}

// The walk only moves forward; a lower index starts again from entry 0.
bool ZipReader::PositionAt(int32_t index) {
  if (currentEntry_ < 0 || index < currentEntry_) {
    currentEntry_ = -1;
    if (unzGoToFirstFile(archive_) != UNZ_OK) return false;
    currentEntry_ = 0;
  }
  while (currentEntry_ < index) {
    if (unzGoToNextFile(archive_) != UNZ_OK) {
      currentEntry_ = -1;
      return false;
    }
    ++currentEntry_;
  }
  return true;
}

const ZipEntryInfo* ZipReader::GetEntry(int32_t index) {
  if (archive_ == nullptr || index < 0 || index >= entryCount_) return nullptr;
  CloseOpenEntry();
  if (index == cachedIndex_) return &cachedInfo_;
  DataFacts facts;
  if (!PositionAt(index) || !ReadCurrentEntry(scratchInfo_, facts)) return nullptr;
  std::swap(cachedInfo_, scratchInfo_);
  cachedIndex_ = index;
  cachedFacts_ = facts;
  return &cachedInfo_;
}

bool ZipReader::ReadCurrentEntry(ZipEntryInfo& info, DataFacts& facts) {
  unz_file_info64 raw;
  char name[kNameBufferSize];
  if (unzGetCurrentFileInfo64(archive_, &raw, name, sizeof(name), nullptr, 0, nullptr, 0) !=
      UNZ_OK) {
    return false;
  }
  // A name that fills the buffer arrived without its end: refused whole.
  static_assert(kMaxEntryNameBytes < kNameBufferSize, "the name and its end fit the buffer");
  if (CheckEntryRecord(name, raw.size_filename, static_cast<uint32_t>(raw.flag),
                       static_cast<uint32_t>(raw.compression_method)) != EntryRecordFault::kNone) {
    return false;
  }
  const size_t nameLength = static_cast<size_t>(raw.size_filename);

  // Opening the entry checks its local header against the directory record;
  // raw mode spares starting the inflater only to close it again.
  if (unzOpenCurrentFile2(archive_, nullptr, nullptr, 1) != UNZ_OK) return false;
  openEntry_ = currentEntry_;
  size_t extraLength = 0;
  const bool extraRead = ReadLocalExtraField(extraLength);
  CloseOpenEntry();
  if (!extraRead) return false;

  info.entryName.assign(name, nameLength);
  info.fileAttributes = MapFileAttributes(static_cast<uint32_t>(raw.external_fa));
  ApplyTimes(info, static_cast<uint32_t>(raw.dosDate), extraLength);
  info.dataSize = raw.uncompressed_size;
  info.crc32 = static_cast<uint32_t>(raw.crc);
  facts.compressedSize = raw.compressed_size;
  facts.crc = static_cast<uint32_t>(raw.crc);
  facts.method = static_cast<uint32_t>(raw.compression_method);
  return true;
}

bool ZipReader::ReadLocalExtraField(size_t& length) {
  length = 0;
  const int size = unzGetLocalExtrafield(archive_, nullptr, 0);
  if (size < 0) return false;
  if (size == 0) return true;
  if (extraField_.size() < static_cast<size_t>(size)) extraField_.resize(static_cast<size_t>(size));
  if (unzGetLocalExtrafield(archive_, extraField_.data(), static_cast<unsigned>(size)) != size) {
    return false;
  }
  length = static_cast<size_t>(size);
  return true;
}

// The MS-DOS date and time (taken as UTC) give all three times; an
// extended timestamp replaces each time it supplies.
void ZipReader::ApplyTimes(ZipEntryInfo& info, uint32_t dosDateTime, size_t extraLength) const {
  uint64_t dosTime = 0;
  DosTimeToFileTime(static_cast<uint16_t>(dosDateTime >> 16),
                    static_cast<uint16_t>(dosDateTime & 0xFFFF), dosTime);
  info.accessTime = info.creationTime = info.writeTime = dosTime;
  const ExtendedTimestamp extended = ScanExtendedTimestamp(extraField_.data(), extraLength);
  uint64_t time = 0;
  if (extended.hasWriteTime && UnixTimeToFileTime(extended.writeTime, time)) info.writeTime = time;
  if (extended.hasAccessTime && UnixTimeToFileTime(extended.accessTime, time)) {
    info.accessTime = time;
  }
  if (extended.hasCreationTime && UnixTimeToFileTime(extended.creationTime, time)) {
    info.creationTime = time;
  }
}

namespace {

// ExtractToFile's sink: every round into the file, through the reader's own
// buffer.
class FileSink : public EntryDataSink {
 public:
  FileSink(OutputFile& file, unsigned char* buffer) : file_(file), buffer_(buffer) {}
  unsigned char* LendBuffer() override { return buffer_; }
  bool Deliver(unsigned char* buffer, size_t size) override { return file_.Write(buffer, size); }
  void GiveBack(unsigned char*) override {}

 private:
  OutputFile& file_;
  unsigned char* buffer_;
};

}  // namespace

bool ZipReader::ExtractToFile(int32_t index, const std::string& targetPath) {
  CloseOpenEntry();
  if (archive_ == nullptr || index < 0 || index >= entryCount_) return false;
  const ZipEntryInfo* info = GetEntry(index);
  if (info == nullptr || targetPath.size() >= kNameBufferSize) return false;

  OutputFile file;
  if (!file.Create(targetPath, info->fileAttributes)) return false;
  // The engine reads into buffers of its own; only this copy needs one here.
  if (!writeBuffer_) writeBuffer_.reset(new unsigned char[kWriteBufferSize]);
  FileSink sink(file, writeBuffer_.get());
  const bool ok = ReadEntryData(index, sink);
  if (ok && file.IsDisk()) file.SetTimes(info->creationTime, info->accessTime, info->writeTime);
  file.Close();
  return ok;
}

bool ZipReader::ReadEntryData(int32_t index, EntryDataSink& sink) {
  CloseOpenEntry();
  if (archive_ == nullptr || index < 0 || index >= entryCount_) return false;
  if (!PositionAt(index) || GetEntry(index) == nullptr) return false;
  if (unzOpenCurrentFile(archive_) != UNZ_OK) return false;
  openEntry_ = index;
  uint64_t written = 0;
  // Stored data the directory describes consistently is copied here:
  // minizip's copy of stored data goes a byte at a time.
  const uint64_t size = cachedInfo_.dataSize;
  const bool plainStored =
      cachedFacts_.method == 0 && size > 0 && cachedFacts_.compressedSize == size;
  bool ok = (plainStored ? CopyStoredData(sink, written) : CopyEntryData(sink, written)) &&
            written == size;
  // Closing the entry compares the CRC-32 of all the data delivered.
  ok = unzCloseCurrentFile(archive_) == UNZ_OK && ok;
  openEntry_ = -1;
  return ok;
}

bool ZipReader::CopyEntryData(EntryDataSink& sink, uint64_t& written) {
  for (;;) {
    unsigned char* buffer = sink.LendBuffer();
    if (buffer == nullptr) return false;
    const int got = unzReadCurrentFile(archive_, buffer, kWriteBufferSize);
    if (got <= 0) {
      sink.GiveBack(buffer);
      return got == 0;
    }
    if (!sink.Deliver(buffer, static_cast<size_t>(got))) return false;
    written += static_cast<uint64_t>(got);
  }
}

// What minizip would deliver for stored data, in the same rounds: the data
// read from where the entry's data starts, a whole buffer per round (a
// round that cannot be read whole is not delivered, as a failed read of the
// dependency delivers nothing), and the CRC-32 of all of it compared with
// the directory's at the end.
bool ZipReader::CopyStoredData(EntryDataSink& sink, uint64_t& written) {
  uint64_t offset = unzGetCurrentFileZStreamPos64(archive_);
  uint64_t left = cachedInfo_.dataSize;
  unsigned long crc = 0;
  while (left > 0) {
    const size_t round = left < kWriteBufferSize ? static_cast<size_t>(left) : kWriteBufferSize;
    unsigned char* buffer = sink.LendBuffer();
    if (buffer == nullptr) return false;
    if (!stream_.Seek(offset, ZLIB_FILEFUNC_SEEK_SET) || stream_.Read(buffer, round) != round ||
        stream_.HasError()) {
      sink.GiveBack(buffer);
      return false;
    }
    crc = ZipCrc32(crc, buffer, static_cast<unsigned>(round));
    if (!sink.Deliver(buffer, round)) return false;
    written += round;
    offset += round;
    left -= round;
  }
  return crc == cachedFacts_.crc;
}
