// Names compared as Windows compares them: the Windows build's key against
// the same table as the host's, and the table against the file system.
#include "platform/name_key.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/host/support/windows_name_pairs.h"
#include "tests/windows/extract_support/win_temp_folder.h"

namespace {

using zip_fixtures::TempFolder;
using zip_fixtures::WriteBytes;

TEST(WindowsNameKey, EqualExactlyForNamesWindowsTakesForOne) {
  for (const auto& table : {WindowsNamePairs(), WindowsNameKeyPairs()}) {
    for (const WindowsNamePair& pair : table) {
      SCOPED_TRACE(pair.script);
      EXPECT_EQ(WindowsNameKey(pair.first) == WindowsNameKey(pair.second), pair.sameName);
    }
  }
}

// The table itself: the second name opens the file made under the first
// exactly when the pair is one name.
TEST(WindowsNameKey, TheFileSystemTakesThePairsAsTheTableSays) {
  TempFolder folder;
  for (const WindowsNamePair& pair : WindowsNamePairs()) {
    SCOPED_TRACE(pair.script);
    ASSERT_TRUE(WriteBytes(folder / pair.first, "x"));
    EXPECT_EQ(GetFileAttributesA((folder / pair.second).c_str()) != INVALID_FILE_ATTRIBUTES,
              pair.sameName);
    ASSERT_TRUE(DeleteFileA((folder / pair.first).c_str()));
  }
}

}  // namespace
