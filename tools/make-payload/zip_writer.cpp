#include "tools/make-payload/zip_writer.h"

#include <zip.h>
#include <zlib.h>

#include <ctime>
#include <fstream>
#include <limits>
#include <sstream>

namespace {

constexpr uLong kVersionMadeBy = 0x0014;  // MS-DOS host, format 2.0
constexpr uLong kAttributeFolder = 0x10;
constexpr uLong kAttributeArchive = 0x20;
constexpr size_t kMaxEntries = 0xFFFF;  // more would need the 64-bit end record

bool FitsIn32Bits(uint64_t size) { return size < std::numeric_limits<uint32_t>::max(); }

// The checks that make a name fit for minizip's writer, which takes names as
// C strings, and for the archive's 16-bit length field.
bool CheckEntryFields(const ZipEntry& entry, const std::string& content, std::string* error) {
  if (entry.name.empty() || entry.name.size() > 0xFFFF ||
      entry.name.find('\0') != std::string::npos) {
    *error = "entry name empty, too long or holding a zero byte: " + entry.name;
    return false;
  }
  if (IsFolderName(entry.name) && !content.empty()) {
    *error = "folder entry with content: " + entry.name;
    return false;
  }
  if (!FitsIn32Bits(content.size())) {
    *error = "entry too large for 32-bit ZIP fields: " + entry.name;
    return false;
  }
  return true;
}

// One entry through minizip: the data is deflated here and handed over raw,
// since minizip's own deflate would also set the "maximum compression" flag
// bits that Windows never writes.
bool WriteEntry(zipFile zip, const ZipEntry& entry, Deflater deflater, std::string* error) {
  std::string content;
  if (!entry.sourcePath.empty() && !ReadWholeFile(entry.sourcePath, &content)) {
    *error = "cannot read " + entry.sourcePath;
    return false;
  }
  const std::string& bytes = entry.sourcePath.empty() ? entry.content : content;
  if (!CheckEntryFields(entry, bytes, error)) return false;
  const bool folder = IsFolderName(entry.name);
  std::string packed;
  if (!folder && !RawDeflate(bytes, deflater, &packed)) {
    *error = "deflate failed: " + entry.name;
    return false;
  }
  const uLong crc = crc32(crc32(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()),
                          static_cast<uInt>(bytes.size()));
  zip_fileinfo info{};
  info.dosDate = static_cast<uLong>(entry.stamp.date) << 16 | entry.stamp.time;
  info.external_fa = folder ? kAttributeFolder : kAttributeArchive;
  const int method = folder ? 0 : Z_DEFLATED;
  const int level = 0;  // raw data: the level only selects flag bits, and 0 selects none
  bool ok = zipOpenNewFileInZip4(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                 method, level, 1, -MAX_WBITS, MAX_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                                 nullptr, 0, kVersionMadeBy, 0) == ZIP_OK;
  if (ok && !packed.empty()) {
    ok = zipWriteInFileInZip(zip, packed.data(), static_cast<unsigned>(packed.size())) == ZIP_OK;
  }
  ok = zipCloseFileInZipRaw(zip, static_cast<uLong>(bytes.size()), crc) == ZIP_OK && ok;
  if (!ok) *error = "cannot write entry " + entry.name;
  return ok;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  *bytes = buffer.str();
  return !in.bad();
}

DosDateTime MakeDosDateTime(int year, int month, int day, int hour, int minute, int second) {
  DosDateTime stamp;
  stamp.time = static_cast<uint16_t>(hour << 11 | minute << 5 | second / 2);
  stamp.date = static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
  return stamp;
}

DosDateTime DosDateTimeFromUnix(int64_t seconds) {
  constexpr int64_t kFirst = 315532800;  // 1980-01-01 00:00:00 UTC
  constexpr int64_t kLast = 4354819198;  // 2107-12-31 23:59:58 UTC
  if (seconds < kFirst) seconds = kFirst;
  if (seconds > kLast) seconds = kLast;
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm utc{};
  gmtime_r(&t, &utc);
  return MakeDosDateTime(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                         utc.tm_sec);
}

bool IsFolderName(const std::string& name) { return !name.empty() && name.back() == '/'; }

bool WriteZipArchive(const std::vector<ZipEntry>& entries, Deflater deflater,
                     const std::string& path, std::string* error, const EntryProgress& progress) {
  if (entries.size() > kMaxEntries) {
    *error = "too many entries for a ZIP archive without 64-bit records";
    return false;
  }
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (zip == nullptr) {
    *error = "cannot create " + path;
    return false;
  }
  bool ok = true;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (progress) progress(i, false);
    if (!(ok = WriteEntry(zip, entries[i], deflater, error))) break;
    if (progress) progress(i, true);
  }
  // An archive past 4 GiB (minizip would add 64-bit records) could not be
  // carried anyway: a Windows executable and its resources stay below that.
  if (zipClose(zip, nullptr) != ZIP_OK && ok) {
    *error = "cannot finish " + path;
    ok = false;
  }
  return ok;
}
