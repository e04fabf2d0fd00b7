// Names compared as Windows compares them, on the host: code page 936
// decoded and upper-cased as NTFS does.
#include "platform/name_key.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/host/support/windows_name_pairs.h"

namespace {

TEST(WindowsNameKey, EqualExactlyForNamesWindowsTakesForOne) {
  for (const auto& table : {WindowsNamePairs(), WindowsNameKeyPairs()}) {
    for (const WindowsNamePair& pair : table) {
      SCOPED_TRACE(std::string(pair.script) + ": " + pair.first + " / " + pair.second);
      EXPECT_EQ(WindowsNameKey(pair.first) == WindowsNameKey(pair.second), pair.sameName);
    }
  }
}

// Callers split keys at their "\\" bytes: each part up to one must be the
// key of the name's part up to its separator, and a second byte 0x5C is
// none.
TEST(WindowsNameKey, AKeySplitsWhereItsNameSeparates) {
  const std::string key = WindowsNameKey("乗/中\\Д/x.txt");
  std::vector<std::string> prefixes;
  for (size_t i = 0; i < key.size(); ++i) {
    if (key[i] == '\\') prefixes.push_back(key.substr(0, i + 1));
  }
  EXPECT_EQ(prefixes, (std::vector<std::string>{WindowsNameKey("乗\\"), WindowsNameKey("乗/中/"),
                                                WindowsNameKey("乗\\中\\д\\")}));
  EXPECT_EQ(WindowsNameKey("\x81\x5C\xFF").find('\\'), std::string::npos);
  EXPECT_EQ(WindowsNameKey(""), "");
}

TEST(WindowsNameKey, NamesLongerThanAnyListingsName) {
  const std::string upper = std::string(3000, 'N') + "Σ";
  const std::string lower = std::string(3000, 'n') + "σ";
  EXPECT_EQ(WindowsNameKey(upper), WindowsNameKey(lower));
  EXPECT_NE(WindowsNameKey(upper), WindowsNameKey(std::string(3000, 'n') + "Ω"));
}

}  // namespace
