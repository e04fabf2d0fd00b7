// What the install click asks of existing files and folders: whether a file
// is held by another program, and whether a folder takes new files. Both
// leave the disk as it was.
#include "platform/file_probes.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/folders.h"
#include "tests/windows/extract_support/win_temp_folder.h"

namespace {

using zip_fixtures::TempFolder;
using zip_fixtures::WriteBytes;

uint64_t LastWriteTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return zip_fixtures::AsUint64(data.ftLastWriteTime);
}

TEST(HeldByAnotherProgram, OnlyWhereWritingIsNotShared) {
  TempFolder folder;
  const std::string file = folder / "设置.ini";
  ASSERT_TRUE(WriteBytes(file, "a=1"));
  const uint64_t written = LastWriteTime(file);
  const struct Case {
    const char* what;
    DWORD access, share;
    bool held;
  } cases[] = {
      {"read, sharing reading only", GENERIC_READ, FILE_SHARE_READ, true},
      {"written, sharing nothing", GENERIC_WRITE, 0, true},
      {"read, sharing everything", GENERIC_READ,
       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, false},
      {"written, sharing writing", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
  };
  for (const Case& c : cases) {
    HANDLE other = CreateFileA(file.c_str(), c.access, c.share, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE) << c.what;
    EXPECT_EQ(HeldByAnotherProgram(file), c.held) << c.what;
    CloseHandle(other);
  }
  EXPECT_FALSE(HeldByAnotherProgram(file)) << "closed again";
  EXPECT_FALSE(HeldByAnotherProgram(folder / "missing.dll"));
  // Asking neither writes nor dates the file.
  EXPECT_EQ(zip_fixtures::ReadBytes(file), "a=1");
  EXPECT_EQ(LastWriteTime(file), written);
}

TEST(HeldByAnotherProgram, ARunningProgramsImage) {
  char self[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameA(nullptr, self, MAX_PATH), 0u);
  EXPECT_TRUE(HeldByAnotherProgram(self));
}

TEST(WritingRefused, AWritableFolderKeepsNoProbe) {
  TempFolder folder;
  ASSERT_TRUE(WriteBytes(folder / "kept.txt", "x"));
  EXPECT_FALSE(WritingRefused(folder.path() + "\\"));
  std::vector<ListedItem> items;
  ASSERT_TRUE(ListFolderItems(folder.path() + "\\", items));
  std::vector<std::string> names;
  for (const ListedItem& item : items) {
    if (item.name != "." && item.name != "..") names.push_back(item.name);
  }
  EXPECT_EQ(names, std::vector<std::string>{"kept.txt"});
  // A folder that is not there is no refusal: the installation creates it
  // or reports why it cannot.
  EXPECT_FALSE(WritingRefused(folder / "missing\\"));
}

}  // namespace
