// Folders and disks: the temporary and desktop folders and the free space of
// a volume.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// GetTempPathA with a 260-byte buffer; ends with exactly one backslash, or is
// empty when the call fails.
std::string GetTempFolder();

// SHGetSpecialFolderPathA(no owner, CSIDL_DESKTOPDIRECTORY, fCreate FALSE);
// ends with exactly one backslash, or is empty when the call fails.
std::string GetDesktopFolder();

// GetDiskFreeSpaceExA's total number of free bytes of the volume holding
// directory; 0 when the call fails (its outputs are preset to 0).
uint64_t QueryTotalFreeBytes(const std::string& directory);

// GetDiskFreeSpaceExA's bytes available to the caller on the volume holding
// directory (an existing folder), and the volume's root from
// GetVolumePathNameA; false when either call fails.
bool QueryAvailableSpace(const std::string& directory, uint64_t& available, std::string& volume);

// GetDiskFreeSpaceA's sectors per cluster times bytes per sector: the
// allocation unit of the volume whose root is volume; 0 when the call fails.
uint64_t QueryClusterBytes(const std::string& volume);

// GetFileAttributesExA: the size of the file at path; false when nothing or
// a folder is there.
bool ExistingFileSize(const std::string& path, uint64_t& size);

// One name of a folder's listing.
struct ListedItem {
  std::string name;
  uint64_t size = 0;
  bool isFolder = false;
  // A reparse point that leads elsewhere: a symbolic link, a junction, a
  // mount point (platform/reparse_tag.h), not a sync client's folder.
  bool isLink = false;
};

// FindFirstFileA/FindNextFileA over folder + "*" (folder ends in a
// backslash): every name in it with its size, in one listing. False when no
// folder is there.
bool ListFolderItems(const std::string& folder, std::vector<ListedItem>& items);
