// Writes ZIP archives shaped like those Windows makes, through minizip's own
// writer: MS-DOS host, no extra fields, no comments, the names stored as the
// given bytes (the UTF-8 name flag is never set) and every file deflated.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/make-payload/raw_deflate.h"

struct DosDateTime {
  uint16_t time = 0;  // hours << 11 | minutes << 5 | seconds / 2
  uint16_t date = 0;  // (year - 1980) << 9 | month << 5 | day
};

DosDateTime MakeDosDateTime(int year, int month, int day, int hour, int minute, int second);

// Seconds since 1970 as a UTC date and time (the installer reads MS-DOS times
// as UTC), odd seconds rounded down, and clamped to the years MS-DOS times
// can hold (1980 to 2107).
DosDateTime DosDateTimeFromUnix(int64_t seconds);

// A name ending in "/" makes a folder entry: stored, empty, attributes 0x10.
// Every other entry is a file, deflated, with attributes 0x20 (archive). A
// file's bytes are its content, or the bytes of sourcePath when that is set
// (read as the entry is written, so a large folder is never held whole).
struct ZipEntry {
  std::string name;
  std::string content;
  std::string sourcePath;
  DosDateTime stamp;
};

bool IsFolderName(const std::string& name);

// Writes the archive to path, entries in the given order. False, with a
// reason in *error, for an empty, overlong or zero-holding name, a folder
// with content, an unreadable source, sizes beyond 32-bit ZIP fields, a
// deflate failure or a write error; path may then hold a partial archive.
// progress, when given, is told before each entry is written (done false)
// and after it (done true).
using EntryProgress = std::function<void(size_t index, bool done)>;
bool WriteZipArchive(const std::vector<ZipEntry>& entries, Deflater deflater,
                     const std::string& path, std::string* error,
                     const EntryProgress& progress = {});

// The whole content of the file at path; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string* bytes);
