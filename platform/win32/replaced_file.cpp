#include "platform/replaced_file.h"

#include <windows.h>

#include <utility>
#include <vector>

namespace {

HANDLE AsHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// 0 when the file opened, else why it did not. A symbolic link is opened
// as itself, not what it names: it is the link that is moved aside and
// put back, and its target, which may lie anywhere, is never touched.
DWORD OpenUnshared(const std::string& path, DWORD access, HANDLE& file) {
  file = CreateFileA(path.c_str(), access | DELETE, 0, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  return file != INVALID_HANDLE_VALUE ? 0 : GetLastError();
}

// The native form of a path, which a rename through a handle needs: a
// drive path gets "\??\" in front, a network path "\\server\share\..."
// becomes "\??\UNC\server\share\..." ("\??\\\server" names nothing), and
// one already in the "\\?\" or "\\.\" form keeps what follows.
std::string NativeName(const std::string& path) {
  if (path.size() < 2 || path[0] != '\\' || path[1] != '\\') return "\\??\\" + path;
  if (path.size() >= 4 && (path[2] == '?' || path[2] == '.') && path[3] == '\\') {
    return "\\??\\" + path.substr(4);
  }
  return "\\??\\UNC\\" + path.substr(2);
}

}  // namespace

ReplacedFile::ReplacedFile(ReplacedFile&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoHandle)), path_(std::move(other.path_)) {}

ReplacedFile& ReplacedFile::operator=(ReplacedFile&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, kNoHandle);
    path_ = std::move(other.path_);
  }
  return *this;
}

// Reading is asked for too, so that the content can be compared with the
// payload's; a file this user may write but not read is still replaced.
FileFailure ReplacedFile::Open(const std::string& path) {
  Close();
  HANDLE file = INVALID_HANDLE_VALUE;
  DWORD error = OpenUnshared(path, GENERIC_READ | GENERIC_WRITE, file);
  if (error == ERROR_ACCESS_DENIED) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) ==
            FILE_ATTRIBUTE_READONLY) {
      error = OpenUnshared(path, GENERIC_READ | FILE_WRITE_ATTRIBUTES, file);
    } else if (attributes != INVALID_FILE_ATTRIBUTES &&
               (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      error = OpenUnshared(path, GENERIC_WRITE, file);
    }
  }
  if (error != 0) {
    SetLastError(error);
    return LastFileFailure();
  }
  handle_ = reinterpret_cast<intptr_t>(file);
  path_ = path;
  return FileFailure::kNone;
}

FileFailure ReplacedFile::OpenShared(const std::string& path) {
  Close();
  const HANDLE file =
      CreateFileA(path.c_str(), GENERIC_READ | FILE_WRITE_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastFileFailure();
  handle_ = reinterpret_cast<intptr_t>(file);
  path_ = path;
  return FileFailure::kNone;
}

// Two queries of the file alone: GetFileInformationByHandle also asks for
// the volume's serial number, which under Wine is a call to another process
// for every file (about 2 ms each on a loaded machine).
bool ReplacedFile::ReadFacts(HeldFileFacts& facts) {
  FILE_BASIC_INFO basic;
  FILE_STANDARD_INFO standard;
  if (!GetFileInformationByHandleEx(AsHandle(handle_), FileBasicInfo, &basic, sizeof(basic)) ||
      !GetFileInformationByHandleEx(AsHandle(handle_), FileStandardInfo, &standard,
                                    sizeof(standard))) {
    return false;
  }
  facts.size = static_cast<uint64_t>(standard.EndOfFile.QuadPart);
  facts.links = standard.NumberOfLinks;
  facts.link = (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  facts.state.attributes = basic.FileAttributes;
  facts.state.creationTime = static_cast<uint64_t>(basic.CreationTime.QuadPart);
  facts.state.accessTime = static_cast<uint64_t>(basic.LastAccessTime.QuadPart);
  facts.state.writeTime = static_cast<uint64_t>(basic.LastWriteTime.QuadPart);
  return true;
}

bool ReplacedFile::Read(void* buffer, size_t size, size_t& got) {
  DWORD read = 0;
  const BOOL ok = ReadFile(AsHandle(handle_), buffer, static_cast<DWORD>(size), &read, nullptr);
  got = read;
  return ok != 0;
}

bool ReplacedFile::SetState(const FileState& state) {
  FILE_BASIC_INFO info = {};
  info.CreationTime.QuadPart = static_cast<LONGLONG>(state.creationTime);
  info.LastAccessTime.QuadPart = static_cast<LONGLONG>(state.accessTime);
  info.LastWriteTime.QuadPart = static_cast<LONGLONG>(state.writeTime);
  // Only these may be set this way; 0 would leave them all, and a file
  // with none has FILE_ATTRIBUTE_NORMAL.
  constexpr DWORD kSettable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                              FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                              FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                              FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  const DWORD attributes = state.attributes & kSettable;
  info.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(AsHandle(handle_), FileBasicInfo, &info, sizeof(info)) != 0;
}

bool ReplacedFile::MoveTo(const std::string& newPath) { return Rename(newPath, false); }

bool ReplacedFile::MoveOver(const std::string& newPath) { return Rename(newPath, true); }

bool ReplacedFile::Rename(const std::string& newPath, bool replace) {
  const std::string native = NativeName(newPath);
  const int wide = MultiByteToWideChar(CP_ACP, 0, native.c_str(), -1, nullptr, 0);
  if (wide <= 0) return false;
  const size_t nameLength = static_cast<size_t>(wide) - 1;
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + nameLength * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = replace ? TRUE : FALSE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(nameLength * sizeof(wchar_t));
  MultiByteToWideChar(CP_ACP, 0, native.c_str(), -1, info->FileName, wide);
  if (!SetFileInformationByHandle(AsHandle(handle_), FileRenameInfo, info,
                                  static_cast<DWORD>(buffer.size()))) {
    return false;
  }
  path_ = newPath;
  return true;
}

void ReplacedFile::Close() {
  if (handle_ != kNoHandle) CloseHandle(AsHandle(handle_));
  handle_ = kNoHandle;
}
