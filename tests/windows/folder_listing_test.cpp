// The listing the install click takes of each existing folder, with the
// names and sizes Windows gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "tests/windows/extract_support/win_temp_folder.h"

namespace {

using zip_fixtures::TempFolder;
using zip_fixtures::WriteBytes;

TEST(FolderListing, NamesSizesAndFoldersInOneListing) {
  TempFolder folder;
  // 70000 does not fit in 16 bits: a size cut to them would read 4464.
  ASSERT_TRUE(WriteBytes(folder / "设置.ini", std::string(70000, 's')));
  ASSERT_TRUE(CreateDirectoryA((folder / "lib").c_str(), nullptr));
  std::vector<ListedItem> items;
  ASSERT_TRUE(ListFolderItems(folder.path() + "\\", items));
  std::vector<std::string> names;
  for (const ListedItem& item : items) {
    names.push_back(item.name);
    if (item.name == "设置.ini") {
      EXPECT_EQ(item.size, 70000u);
      EXPECT_FALSE(item.isFolder);
    }
    if (item.name == "lib") {
      EXPECT_TRUE(item.isFolder);
    }
  }
  // The order of a listing is up to the file system. Sorted as unsigned bytes, the dots come first
  // and the non-ASCII name last.
  std::sort(names.begin(), names.end());
  // The checks in the loop pass when a name is absent; this comparison catches a missing, extra or
  // doubled one.
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "lib", "设置.ini"}));

  items.clear();
  EXPECT_TRUE(ListFolderItems(folder / "lib\\", items));
  // Emptied again so that the last check sees only what the three failing calls left.
  items.clear();
  EXPECT_FALSE(ListFolderItems(folder / "missing\\", items));
  EXPECT_FALSE(ListFolderItems(folder / "missing\\deeper\\", items));
  // A file is no folder to list.
  EXPECT_FALSE(ListFolderItems(folder / "设置.ini\\", items));
  EXPECT_TRUE(items.empty());
}

}  // namespace
