// What the chosen folder and the disks must allow before an installation
// writes anything: every target short enough for the engine and for
// Windows, and room for the staged archive and the product. Plain rules;
// the click handler gathers the figures from the system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "extract/kept_file.h"
#include "extract/zip_reader.h"
#include "platform/folders.h"

struct PayloadEntry {
  std::string name;  // as the archive stores it, "/" separators
  uint64_t size = 0;
  bool isFolder = false;
  // A file's: what an existing file at its target must match to be kept,
  // and the times it then gets.
  uint32_t crc32 = 0;
  uint64_t creationTime = 0;
  uint64_t accessTime = 0;
  uint64_t writeTime = 0;
};

// The payload as the engine will see it: its entries, in order, as far as
// the engine would extract them.
struct PayloadFacts {
  bool read = false;  // false: the payload could not be read, nothing is known
  std::vector<PayloadEntry> entries;
  uint64_t archiveSize = 0;  // the staged file's size
  uint64_t totalSize = 0;    // the files' sizes once extracted
};

// Whether bytes have the CRC-32 that checksum records (four bytes, least
// significant first); false for a checksum of any other size.
bool MatchesChecksum(const unsigned char* bytes, size_t size, const unsigned char* checksum,
                     size_t checksumSize);

// Reads the payload's directory with the engine's own reader.
PayloadFacts ReadPayloadFacts(const unsigned char* bytes, size_t size);

// The engine refuses a file target of 260 bytes or more; CreateDirectoryA
// refuses a folder of 248 or more (room for an 8.3 name must remain).
constexpr size_t kFileTargetLimit = ZipReader::kNameBufferSize;
constexpr size_t kFolderTargetLimit = 248;
constexpr size_t TargetLimit(bool isFolder) {
  return isFolder ? kFolderTargetLimit : kFileTargetLimit;
}

struct DepthVerdict {
  bool fits = true;
  std::string longestTarget;  // the target closest to (or past) its limit
  size_t limit = 0;           // that target's limit
};

// Every target the engine forms under installFolder against its limit: the
// files', and those of the folders the installation creates, the
// installation folder included. folderExists says which folders are there
// already (null: none is).
using FolderExists = std::function<bool(const std::string& folder)>;
DepthVerdict CheckFolderDepth(const std::string& installFolder,
                              const std::vector<PayloadEntry>& entries,
                              FolderExists folderExists = nullptr);

// Lists folder (a path ending in a backslash): false when no folder is
// there; "." and ".." need not be left out.
using ListFolder = std::function<bool(const std::string& folder, std::vector<ListedItem>& items)>;

// An existing file that one of the payload's files replaces.
struct ExistingFile {
  std::string target;  // as EntryTarget forms it
  uint64_t size = 0;
  std::string onDisk;  // target with its last level as the folder spells it
  KeepFacts keep;      // whether, and as what, it may be kept
  // The folder that holds it (ending in a backslash), when no probe at the
  // click tries it: every file the payload puts there exists already and
  // may be kept. Should this one be replaced after all, the folder is tried
  // then, before anything changes. Empty otherwise.
  std::string untriedFolder;
};

// What the installation would find at its targets.
struct ExistingTargets {
  // The folder targets at which something exists, the installation
  // folder's included, as EntryTarget forms them.
  std::unordered_set<std::string> folders;
  // The existing files that the payload's files replace, in the payload's
  // order; a target named twice is listed once.
  std::vector<ExistingFile> files;
  // Where something of the other kind stands: a folder where the payload
  // puts a file, a file where it puts a folder or where the folder of one
  // of its files goes. The extraction would stop there part-way, so these
  // are named before anything is written. In the payload's order, once
  // each.
  std::vector<std::string> clashes;
  // Existing folders the payload puts files or folders into that are links
  // (a junction, a mount point, a symbolic link): what lies behind them is
  // outside the installation folder, often on another volume, where
  // nothing may be moved aside or recorded. In the payload's order, once
  // each.
  std::vector<std::string> linked;
  // Existing folders below the installation folder in which the
  // installation makes or replaces something: the folder of each of the
  // payload's files, and the folder that holds the first missing level of
  // each of its folders. Each must let this user make a file in it, as the
  // extraction will; a folder the payload only passes through need not.
  // Left out is a folder whose every file of the payload exists already, a
  // plain file of the entry's size that may be kept: whether anything is
  // written there is known only once the files are read (its files name it
  // as untriedFolder). The installation folder is not among them either:
  // the writing probe tries it. In the payload's order, once each, each
  // ending in a backslash.
  std::vector<std::string> writtenInto;
};

// Looks at the installation folder with one listing per existing folder of
// the payload's tree, and none below a folder that is missing: a missing
// installation folder costs one listing in all. Names are compared as
// Windows compares them, without regard to ASCII case.
ExistingTargets SurveyTargets(const std::string& installFolder,
                              const std::vector<PayloadEntry>& entries, const ListFolder& list);

// A volume's caller-available space; known is false when the query failed.
struct VolumeSpace {
  bool known = false;
  std::string volume;  // its root, as GetVolumePathNameA gives it
  uint64_t available = 0;
  uint64_t clusterBytes = 0;  // its allocation unit; 0 when unknown
};

// The room a file of size bytes takes: whole clusters (a cluster of 0, not
// known, counts bytes).
uint64_t BytesOnDisk(uint64_t size, uint64_t clusterBytes);

// The room the installation takes on an empty volume: each file in whole
// clusters, and a cluster for each folder it creates, the installation
// folder and the folders that only file names imply included.
uint64_t InstalledBytesOnDisk(const std::vector<PayloadEntry>& entries, uint64_t clusterBytes);

// The room the installation need not find because it is taken already: one
// cluster for each existing folder. The files it replaces free nothing: they
// are moved aside on the same volume and go only after the completion.
uint64_t ExistingFolderBytesOnDisk(const ExistingTargets& existing, uint64_t clusterBytes);

struct SpaceShortfall {
  std::string volume;
  uint64_t needed = 0;
  uint64_t available = 0;
};

// The volumes that lack room: stagingBytes on the staging volume, and the
// product's bytes less those of the folders that exist already on the
// installation volume; one figure of both where they are one volume. A
// reinstallation needs room for the whole product: until it completes, the
// files it replaces stay on that volume as backups. A volume whose query
// failed is not judged.
std::vector<SpaceShortfall> FindSpaceShortfalls(uint64_t stagingBytes,
                                                const VolumeSpace& stagingVolume,
                                                uint64_t installBytes, uint64_t existingFolderBytes,
                                                const VolumeSpace& installVolume);

// Whole megabytes (of 1,048,576 bytes): needed rounded up, available down,
// so that a shortfall never reads as room.
uint64_t MegabytesUp(uint64_t bytes);
uint64_t MegabytesDown(uint64_t bytes);

// The folder that holds path: path up to its last separating backslash
// (kept), a trailing backslash ignored; empty when there is none. Steps
// over two-byte characters.
std::string ParentFolder(const std::string& path);
