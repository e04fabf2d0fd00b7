#include "platform/output_file.h"

#include <windows.h>

#include <utility>

namespace {

HANDLE AsHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

FILETIME ToFileTime(uint64_t value) {
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(value & 0xFFFFFFFFu);
  time.dwHighDateTime = static_cast<DWORD>(value >> 32);
  return time;
}

}  // namespace

OutputFile::OutputFile(OutputFile&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoHandle)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, kNoHandle);
  }
  return *this;
}

bool OutputFile::Create(const std::string& path, uint32_t fileAttributes) {
  Close();
  HANDLE file =
      CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, fileAttributes, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  handle_ = reinterpret_cast<intptr_t>(file);
  return true;
}

bool OutputFile::CreateNew(const std::string& path, uint32_t fileAttributes, bool& exists) {
  Close();
  exists = false;
  HANDLE file =
      CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, fileAttributes, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    exists = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
    SetLastError(error);
    return false;
  }
  handle_ = reinterpret_cast<intptr_t>(file);
  return true;
}

bool OutputFile::Write(const void* bytes, size_t size) {
  const char* next = static_cast<const char*>(bytes);
  while (size > 0) {
    const DWORD want = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(AsHandle(handle_), next, want, &written, nullptr) || written == 0) return false;
    next += written;
    size -= written;
  }
  return true;
}

bool OutputFile::Flush() { return FlushFileBuffers(AsHandle(handle_)) != 0; }

bool OutputFile::IsDisk() const { return GetFileType(AsHandle(handle_)) == FILE_TYPE_DISK; }

// A null pointer leaves a time unchanged; SetFileTime's result is not needed.
void OutputFile::SetTimes(uint64_t creationTime, uint64_t accessTime, uint64_t writeTime) {
  const FILETIME creation = ToFileTime(creationTime);
  const FILETIME access = ToFileTime(accessTime);
  const FILETIME write = ToFileTime(writeTime);
  SetFileTime(AsHandle(handle_), creationTime != 0 ? &creation : nullptr,
              accessTime != 0 ? &access : nullptr, writeTime != 0 ? &write : nullptr);
}

// A time of 0 in FILE_BASIC_INFO leaves that time unchanged, as SetTimes
// does with a null pointer.
bool OutputFile::SetTimesAndNormal(uint64_t creationTime, uint64_t accessTime, uint64_t writeTime) {
  FILE_BASIC_INFO info = {};
  info.CreationTime.QuadPart = static_cast<LONGLONG>(creationTime);
  info.LastAccessTime.QuadPart = static_cast<LONGLONG>(accessTime);
  info.LastWriteTime.QuadPart = static_cast<LONGLONG>(writeTime);
  info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(AsHandle(handle_), FileBasicInfo, &info, sizeof(info)) != 0;
}

bool OutputFile::Close() {
  const bool ok = handle_ == kNoHandle || CloseHandle(AsHandle(handle_)) != 0;
  handle_ = kNoHandle;
  return ok;
}
