#include "platform/files.h"

#include <windows.h>

#include "platform/file_failure.h"
#include "platform/lead_byte.h"
#include "platform/reparse_tag.h"
#include "platform/win32/scoped_handle.h"

bool PathExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool CreateFolder(const std::string& path) { return CreateDirectoryA(path.c_str(), nullptr) != 0; }

bool SetNormalAttributes(const std::string& path) {
  return SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL) != 0;
}

bool MoveToName(const std::string& from, const std::string& to) {
  return MoveFileExA(from.c_str(), to.c_str(), 0) != 0;
}

bool MoveOverName(const std::string& from, const std::string& to) {
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool SetHiddenAttribute(const std::string& path) {
  return SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN) != 0;
}

bool RemoveEmptyFolder(const std::string& path) { return RemoveDirectoryA(path.c_str()) != 0; }

bool WriteFileBytes(const std::string& path, const void* bytes, size_t size, WriteMode mode) {
  if (size > MAXDWORD) return false;
  return WriteFileInPieces(path, bytes, size, mode, size, {}) == WriteOutcome::kWritten;
}

WriteOutcome WriteFileInPieces(const std::string& path, const void* bytes, size_t size,
                               WriteMode mode, size_t pieceSize,
                               const std::function<bool()>& stop) {
  if (path.empty()) return WriteOutcome::kFailed;
  SECURITY_ATTRIBUTES security = {};
  security.nLength = sizeof(security);
  security.bInheritHandle = TRUE;
  const DWORD disposition = mode == WriteMode::kCreateNew ? CREATE_NEW : CREATE_ALWAYS;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, &security, disposition,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return WriteOutcome::kFailed;
  WriteOutcome outcome = WriteInPieces(
      static_cast<const char*>(bytes), size, std::min<size_t>(pieceSize, MAXDWORD), stop,
      [file](const char* piece, size_t count) {
        DWORD written = 0;
        return WriteFile(file, piece, static_cast<DWORD>(count), &written, nullptr) != 0 &&
               written == count;
      });
  // The close result counts: a failed close can lose data the write accepted.
  if (!CloseHandle(file) && outcome == WriteOutcome::kWritten) outcome = WriteOutcome::kFailed;
  if (outcome != WriteOutcome::kWritten) DeleteFileA(path.c_str());
  return outcome;
}

bool DeleteFilePath(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

bool DeleteAnyFile(const std::string& path) {
  if (DeleteFileA(path.c_str())) return true;
  return GetLastError() == ERROR_ACCESS_DENIED && SetNormalAttributes(path) &&
         DeleteFileA(path.c_str()) != 0;
}

bool IsReparsePoint(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return false;
  }
  // The tag comes with a find of the item itself; a find that fails tells
  // no tag, which counts as leading elsewhere.
  WIN32_FIND_DATAA found;
  FindHandle find(FindFirstFileA(path.c_str(), &found));
  const DWORD tag = find.valid() && (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0
                        ? found.dwReserved0
                        : 0;
  return LeadsElsewhere(attributes, tag);
}

bool ListFolderNames(const std::string& folder, std::vector<FolderName>& names) {
  WIN32_FIND_DATAA found;
  FindHandle find(FindFirstFileA((folder + "*").c_str(), &found));
  if (!find.valid()) return GetLastError() == ERROR_FILE_NOT_FOUND && PathExists(folder);
  do {
    const std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    names.push_back(FolderName{name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (FindNextFileA(find.get(), &found));
  return true;
}

std::string SpelledOnDisk(const std::string& path) {
  WIN32_FIND_DATAA found;
  FindHandle find(FindFirstFileA(path.c_str(), &found));
  if (!find.valid()) return path;
  size_t levelStart = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    if (IsLeadByte936(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) {
      ++i;
    } else if (path[i] == '\\') {
      levelStart = i + 1;
    }
  }
  return path.substr(0, levelStart) + found.cFileName;
}

FileFailure LastFileFailure() {
  switch (GetLastError()) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case 1295:  // ERROR_DISK_QUOTA_EXCEEDED, which the headers of older SDKs lack
      return FileFailure::kDiskFull;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return FileFailure::kInUse;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return FileFailure::kAccessDenied;
    default:
      return FileFailure::kOther;
  }
}
