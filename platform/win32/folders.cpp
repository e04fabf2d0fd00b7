#include "platform/folders.h"

#include <shlobj.h>
#include <windows.h>

#include "platform/files.h"
#include "platform/reparse_tag.h"
#include "platform/win32/bound_functions.h"
#include "platform/win32/scoped_handle.h"

namespace {

std::string WithTrailingBackslash(const char* folder) {
  std::string text(folder);
  if (text.empty() || text.back() != '\\') text += '\\';
  return text;
}

}  // namespace

std::string GetTempFolder() {
  char buffer[MAX_PATH] = {};
  DWORD length = GetTempPathA(MAX_PATH, buffer);
  if (length == 0 || length >= MAX_PATH) return std::string();
  return WithTrailingBackslash(buffer);
}

std::string GetDesktopFolder() {
  char buffer[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathA(nullptr, buffer, CSIDL_DESKTOPDIRECTORY, FALSE)) {
    return std::string();
  }
  return WithTrailingBackslash(buffer);
}

uint64_t QueryTotalFreeBytes(const std::string& directory) {
  using GetDiskFreeSpaceExFn =
      BOOL(WINAPI*)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
  ULARGE_INTEGER available{}, total{}, totalFree{};
  // The result is not consulted: a failed call leaves the preset zeros.
  Bound<GetDiskFreeSpaceExFn>(BoundFunction::kGetDiskFreeSpaceExA)(directory.c_str(), &available,
                                                                   &total, &totalFree);
  return totalFree.QuadPart;
}

bool QueryAvailableSpace(const std::string& directory, uint64_t& available, std::string& volume) {
  using GetDiskFreeSpaceExFn =
      BOOL(WINAPI*)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
  ULARGE_INTEGER callerFree{}, total{}, totalFree{};
  if (!Bound<GetDiskFreeSpaceExFn>(BoundFunction::kGetDiskFreeSpaceExA)(
          directory.c_str(), &callerFree, &total, &totalFree)) {
    return false;
  }
  char root[MAX_PATH] = {};
  if (!GetVolumePathNameA(directory.c_str(), root, MAX_PATH)) return false;
  available = callerFree.QuadPart;
  volume = root;
  return true;
}

uint64_t QueryClusterBytes(const std::string& volume) {
  DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
  if (!GetDiskFreeSpaceA(volume.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters,
                         &clusters)) {
    return 0;
  }
  return static_cast<uint64_t>(sectorsPerCluster) * bytesPerSector;
}

bool ExistingFileSize(const std::string& path, uint64_t& size) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return false;
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
  size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return true;
}

bool ListFolderItems(const std::string& folder, std::vector<ListedItem>& items) {
  WIN32_FIND_DATAA found;
  FindHandle find(FindFirstFileA((folder + "*").c_str(), &found));
  if (!find.valid()) {
    // An empty root folder lists nothing, not even "." and "..".
    return GetLastError() == ERROR_FILE_NOT_FOUND && PathExists(folder);
  }
  do {
    ListedItem item{found.cFileName,
                    (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow,
                    (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                    LeadsElsewhere(found.dwFileAttributes, found.dwReserved0)};
    // Wine lists a link to a folder as a plain folder; its own attributes
    // show the link. One query per subfolder, none per file.
    if (item.isFolder && !item.isLink && item.name != "." && item.name != "..") {
      item.isLink = IsReparsePoint(folder + item.name);
    }
    items.push_back(std::move(item));
  } while (FindNextFileA(find.get(), &found));
  return true;
}
