// A fresh folder under the temporary folder for Windows tests, removed with
// all its contents (whatever their attributes) when the test ends.
#pragma once

#include <windows.h>

#include <string>

namespace zip_fixtures {

// Works depth first, because RemoveDirectoryA takes only an empty folder: children go before their
// parent. Failures are not reported, so a file still held open leaves its folders behind.
inline void RemoveTree(const std::string& path) {
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((path + "\\*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      const std::string child = path + "\\" + name;
      // DeleteFileA refuses a read-only file, so the marks are cleared first. The folder test
      // below reads the attributes the search returned, which this call does not change.
      SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        RemoveTree(child);
      } else {
        DeleteFileA(child.c_str());
      }
    } while (FindNextFileA(find, &found));
    // The search handle is closed before the folder is removed, since an open one can hold the
    // folder in place.
    FindClose(find);
  }
  RemoveDirectoryA(path.c_str());
}

class TempFolder {
 public:
  TempFolder() : TempFolder(TempPath()) {}
  // Under base, which ends with a backslash (a network share, for one).
  explicit TempFolder(const std::string& base) {
    // Shared by all instances in the process; the process id in the name keeps test programs
    // running at once apart.
    static unsigned counter = 0;
    for (;;) {
      path_ = base + "extract-test-" + std::to_string(GetCurrentProcessId()) + "-" +
              std::to_string(++counter);
      // Only a name already taken, perhaps left by an earlier run, leads to the next number; any
      // other error ends the loop.
      if (CreateDirectoryA(path_.c_str(), nullptr) || GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
  }
  ~TempFolder() { RemoveTree(path_); }
  // A copy's destructor would remove the folder while the other object still used it.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

 private:
  static std::string TempPath() {
    char base[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, base);
    return base;
  }

  std::string path_;
};

inline bool WriteBytes(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // A short write counts as failure too.
  const bool ok =
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
      written == bytes.size();
  CloseHandle(file);
  return ok;
}

// A file that cannot be opened gives an empty string, just as an empty file does.
inline std::string ReadBytes(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::string();
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  // At the end of the file ReadFile succeeds with zero bytes, which ends the loop.
  while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0)
    bytes.append(buffer, got);
  CloseHandle(file);
  return bytes;
}

inline uint64_t AsUint64(const FILETIME& time) {
  // The cast comes before the shift because DWORD has 32 bits: high 1 and low 2 give 4294967298.
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

struct FileTimes {
  uint64_t creation = 0, access = 0, write = 0;
};

// All three times stay 0 when the file cannot be opened or queried.
inline FileTimes TimesOf(const std::string& path) {
  FileTimes times;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return times;
  FILETIME c, a, w;
  if (GetFileTime(file, &c, &a, &w)) times = {AsUint64(c), AsUint64(a), AsUint64(w)};
  CloseHandle(file);
  return times;
}

}  // namespace zip_fixtures
