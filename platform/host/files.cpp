/*
 * Does file and folder work through Linux system calls, on paths that NativePath first converts to
 * "/" separators. A failed call leaves its cause in errno, which LastFileFailure sorts into a
 * FileFailure, so ask it before another call changes errno. Both ways of writing a file end in
 * WriteFileInPieces, which removes a file it opened but could not finish.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/file_failure.h"
#include "platform/host/native_path.h"

bool PathExists(const std::string& path) {
  struct stat status;
  // stat follows symbolic links, so a link whose target is gone counts as absent.
  return stat(NativePath(path).c_str(), &status) == 0;
}

bool CreateFolder(const std::string& path) { return mkdir(NativePath(path).c_str(), 0777) == 0; }

// The only attribute Linux has of the four that FILE_ATTRIBUTE_NORMAL clears
// is read-only, that is the missing write permission of the owner.
bool SetNormalAttributes(const std::string& path) {
  NativePath native(path);
  struct stat status;
  if (stat(native.c_str(), &status) != 0) return false;
  if ((status.st_mode & S_IWUSR) != 0) return true;
  // The mask drops the file type bits and keeps the permissions: 0100444 becomes 0444, then 0644
  // with the owner's write bit.
  return chmod(native.c_str(), (status.st_mode & 07777) | S_IWUSR) == 0;
}

bool MoveToName(const std::string& from, const std::string& to) {
  // The kernel checks and renames in one step, so a file that appears at the new name meanwhile is
  // not overwritten.
  return renameat2(AT_FDCWD, NativePath(from).c_str(), AT_FDCWD, NativePath(to).c_str(),
                   RENAME_NOREPLACE) == 0;
}

bool MoveOverName(const std::string& from, const std::string& to) {
  return renameat2(AT_FDCWD, NativePath(from).c_str(), AT_FDCWD, NativePath(to).c_str(), 0) == 0;
}

bool SetHiddenAttribute(const std::string& path) { return PathExists(path); }

bool RemoveEmptyFolder(const std::string& path) { return rmdir(NativePath(path).c_str()) == 0; }

bool WriteFileBytes(const std::string& path, const void* bytes, size_t size, WriteMode mode) {
  // The whole size as one piece and an empty stop: a single pass, never kStopped. With size 0 the
  // file is still created, empty.
  return WriteFileInPieces(path, bytes, size, mode, size, {}) == WriteOutcome::kWritten;
}

WriteOutcome WriteFileInPieces(const std::string& path, const void* bytes, size_t size,
                               WriteMode mode, size_t pieceSize,
                               const std::function<bool()>& stop) {
  if (path.empty()) return WriteOutcome::kFailed;
  const int how = mode == WriteMode::kCreateNew ? O_EXCL : O_TRUNC;
  const int fd = open(NativePath(path).c_str(), O_WRONLY | O_CREAT | how | O_CLOEXEC, 0666);
  // Returns before the delete below, so a file that O_EXCL refused to open over stays untouched.
  if (fd < 0) return WriteOutcome::kFailed;
  WriteOutcome outcome = WriteInPieces(static_cast<const char*>(bytes), size, pieceSize, stop,
                                       [fd](const char* next, size_t left) {
                                         while (left > 0) {
                                           const ssize_t written = write(fd, next, left);
                                           // A signal before any byte was written is no failure; a
                                           // short write just advances next and goes round again.
                                           if (written < 0 && errno == EINTR) continue;
                                           if (written <= 0) return false;
                                           next += written;
                                           left -= static_cast<size_t>(written);
                                         }
                                         return true;
                                       });
  // A close can report a late write error; kStopped and kFailed keep their meaning.
  if (close(fd) != 0 && outcome == WriteOutcome::kWritten) outcome = WriteOutcome::kFailed;
  if (outcome != WriteOutcome::kWritten) DeleteFilePath(path);
  return outcome;
}

bool DeleteFilePath(const std::string& path) { return unlink(NativePath(path).c_str()) == 0; }

// Linux deletes a file whatever its permissions.
bool DeleteAnyFile(const std::string& path) { return DeleteFilePath(path); }

bool IsReparsePoint(const std::string& path) {
  struct stat status;
  return lstat(NativePath(path).c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

bool ListFolderNames(const std::string& folder, std::vector<FolderName>& names) {
  const NativePath native(folder);
  DIR* listing = opendir(native.c_str());
  if (listing == nullptr) return false;
  while (const dirent* item = readdir(listing)) {
    const std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    struct stat status;
    // Only the folder was converted: the name comes from the disk and must keep its bytes, a
    // backslash included.
    const std::string full = std::string(native.c_str()) + "/" + name;
    // lstat does not follow links, so a link to a folder is listed as no folder, as is an item it
    // cannot query.
    const bool isFolder = lstat(full.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    names.push_back(FolderName{name, isFolder});
  }
  closedir(listing);
  return true;
}

// Linux names a file in one letter case only.
std::string SpelledOnDisk(const std::string& path) { return path; }

FileFailure LastFileFailure() {
  switch (errno) {
    case ENOSPC:
    case EDQUOT:
      return FileFailure::kDiskFull;
    case ETXTBSY:
    case EBUSY:
      return FileFailure::kInUse;
    case EACCES:
    case EPERM:
    case EROFS:
      return FileFailure::kAccessDenied;
    default:
      return FileFailure::kOther;
  }
}
