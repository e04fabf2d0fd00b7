// What the install click asks of existing files and folders: whether a file
// is held by another program, and whether a folder takes new files. Both
// leave the disk as it was. And what the writer does to what is in its way.
#include "platform/file_probes.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/replaced_file.h"
#include "tests/windows/extract_support/win_temp_folder.h"

namespace {

// Held: the open the writer and the click make is refused for another
// program's sake.
bool HeldByAnotherProgram(const std::string& path) {
  ReplacedFile file;
  return file.Open(path) == FileFailure::kInUse;
}

using zip_fixtures::TempFolder;
using zip_fixtures::WriteBytes;

uint64_t LastWriteTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return zip_fixtures::AsUint64(data.ftLastWriteTime);
}

// Held exactly where the writer's open (for writing, sharing nothing) would
// fail: any program holding the file open for reading or writing, however
// much it shares, but not one that holds it only to look at it.
TEST(HeldByAnotherProgram, WhereTheWritersOpenWouldFail) {
  TempFolder folder;
  const std::string file = folder / "设置.ini";
  const std::string readOnly = folder / "只读.dll";
  ASSERT_TRUE(WriteBytes(file, "a=1"));
  ASSERT_TRUE(WriteBytes(readOnly, "ro"));
  ASSERT_TRUE(SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
  const uint64_t written = LastWriteTime(file);
  const DWORD everything = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const struct Case {
    const char* what;
    DWORD access, share;
    bool held;
  } cases[] = {
      {"read, sharing reading only", GENERIC_READ, FILE_SHARE_READ, true},
      {"written, sharing nothing", GENERIC_WRITE, 0, true},
      {"read, sharing everything", GENERIC_READ, everything, true},
      {"written, sharing reading and writing", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
       true},
      {"looked at only (no access to the data)", FILE_READ_ATTRIBUTES, everything, false},
  };
  for (const std::string& path : {file, readOnly}) {
    for (const Case& c : cases) {
      // A read-only file cannot be opened for writing by anyone.
      if (path == readOnly && (c.access & GENERIC_WRITE) != 0) continue;
      HANDLE other = CreateFileA(path.c_str(), c.access, c.share, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(other, INVALID_HANDLE_VALUE) << c.what << " " << path;
      // The writer's own open, for comparison: the check says what it meets.
      HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
      const bool writerRefused =
          writer == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION;
      if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
      if (path == file) {
        EXPECT_EQ(writerRefused, c.held) << c.what;
      }
      EXPECT_EQ(HeldByAnotherProgram(path), c.held) << c.what << " " << path;
      CloseHandle(other);
    }
  }
  EXPECT_FALSE(HeldByAnotherProgram(file)) << "closed again";
  EXPECT_FALSE(HeldByAnotherProgram(readOnly)) << "closed again";
  EXPECT_FALSE(HeldByAnotherProgram(folder / "missing.dll"));
  // Asking neither writes nor dates the file, nor changes its attributes.
  EXPECT_EQ(zip_fixtures::ReadBytes(file), "a=1");
  EXPECT_EQ(LastWriteTime(file), written);
  EXPECT_NE(GetFileAttributesA(readOnly.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
}

TEST(HeldByAnotherProgram, ARunningProgramsImage) {
  char self[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameA(nullptr, self, MAX_PATH), 0u);
  EXPECT_TRUE(HeldByAnotherProgram(self));
}

TEST(TryNewFile, AWritableFolderKeepsNoProbe) {
  TempFolder folder;
  ASSERT_TRUE(WriteBytes(folder / "kept.txt", "x"));
  EXPECT_EQ(TryNewFile(folder.path() + "\\"), FileFailure::kNone);
  std::vector<ListedItem> items;
  ASSERT_TRUE(ListFolderItems(folder.path() + "\\", items));
  std::vector<std::string> names;
  for (const ListedItem& item : items) {
    if (item.name != "." && item.name != "..") names.push_back(item.name);
  }
  EXPECT_EQ(names, std::vector<std::string>{"kept.txt"});
  // A folder that is not there is no refusal of access.
  EXPECT_NE(TryNewFile(folder / "missing\\"), FileFailure::kAccessDenied);
}

// The undo deletes a file whatever its attributes: DeleteFileA alone
// refuses a read-only one.
TEST(DeleteAnyFile, WhateverItsAttributes) {
  TempFolder folder;
  const DWORD marks = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  for (const DWORD mark : {DWORD{FILE_ATTRIBUTE_READONLY}, marks}) {
    const std::string file = folder / "旧.dll";
    ASSERT_TRUE(WriteBytes(file, "old"));
    ASSERT_TRUE(SetFileAttributesA(file.c_str(), mark));
    EXPECT_FALSE(DeleteFilePath(file)) << "DeleteFileA refuses a read-only file";
    EXPECT_TRUE(DeleteAnyFile(file)) << mark;
    EXPECT_EQ(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES) << mark;
  }
  EXPECT_FALSE(DeleteAnyFile(folder / "missing.dll"));
}

}  // namespace
