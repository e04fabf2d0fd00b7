// Rules that turn an entry's raw fields into what the reader reports; pure.
#pragma once

#include <cstddef>
#include <cstdint>

// Windows attributes of an entry from its 32-bit external attributes, read
// at once as a Unix mode (upper half) and MS-DOS attributes (low bits).
uint32_t MapFileAttributes(uint32_t externalAttributes);

// The times an extended-timestamp ("UT") sub-field supplies, as signed
// seconds since 1970-01-01 UTC.
struct ExtendedTimestamp {
  bool hasWriteTime = false;
  bool hasAccessTime = false;
  bool hasCreationTime = false;
  int32_t writeTime = 0;
  int32_t accessTime = 0;
  int32_t creationTime = 0;
};

// Scans a local extra field for the first "UT" sub-field; values that would
// lie beyond the field are not read.
ExtendedTimestamp ScanExtendedTimestamp(const unsigned char* field, size_t length);

// Whether an entry name stays inside the destination once joined to it: no
// ".."-like level (only dots and spaces, two or more of them, which Windows
// may treat as the parent), no ":" (drive letters, streams), no leading "\"
// or "/", no zero byte. Backslashes and slashes both separate levels; a
// backslash inside a two-byte character does not.
bool IsSafeEntryName(const char* name, size_t length);

// Why Windows would refuse a level of an entry's name, or create it under
// another name, so that the installation would fail part-way or write
// somewhere else.
enum class WindowsNameFault {
  kNone,
  kReservedDevice,      // CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, any case,
                        // with or without an extension: opens the device
  kTrailingDotOrSpace,  // dropped by Windows: another name
  kControlByte,         // a byte below 0x20
  kReservedCharacter,   // < > : " | ? *
  kBackupFolder,        // the first level is kBackupFolderName, in any case
};

// The hidden folder an extraction keeps the files it replaces in until it
// completes (install_journal.h); no entry may be made there. Short, so that
// it seldom decides how deep an installation folder may be.
constexpr char kBackupFolderName[] = "~bk";

// The first such fault of any level of name (levels end at "/" or "\"
// outside two-byte characters; the empty level after a folder's final
// separator is none).
WindowsNameFault CheckWindowsName(const char* name, size_t length);

// The longest entry name the reader takes: with its end it fills a
// Windows path buffer of 260 bytes.
constexpr uint64_t kMaxEntryNameBytes = 259;

// Why the reader refuses an entry from its central-directory record alone,
// before it looks at the local header.
enum class EntryRecordFault {
  kNone,
  kNameTooLong,        // 260 bytes or more: no room for it in a Windows path
  kUnsafeName,         // IsSafeEntryName says no
  kWindowsName,        // CheckWindowsName finds a fault
  kEncrypted,          // general-purpose flag bit 0
  kUnsupportedMethod,  // neither stored (0) nor deflate (8)
};

// name holds the first min(nameLength, 259) bytes of the entry's name.
EntryRecordFault CheckEntryRecord(const char* name, uint64_t nameLength, uint32_t flags,
                                  uint32_t method);
