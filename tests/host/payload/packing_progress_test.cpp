// What make-payload --folder prints while it packs: a status line on a
// terminal, two lines in a log.
#include "tools/make-payload/packing_progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/host/zip_fixtures/temp_folder.h"

namespace {

// Runs the calls a packing run makes and returns what was printed.
std::string Printed(const std::vector<ZipEntry>& entries, bool terminal) {
  std::FILE* out = std::tmpfile();
  PackingProgress progress(entries, out, terminal);
  progress.Begin("/product");
  for (size_t i = 0; i < entries.size(); ++i) {
    progress.Entry(i, false);
    progress.Entry(i, true);
  }
  progress.End("/nowhere/payload.zip", true);
  std::string text(static_cast<size_t>(std::ftell(out)), '\0');
  std::rewind(out);
  text.resize(std::fread(&text[0], 1, text.size(), out));
  std::fclose(out);
  return text;
}

class PackingProgressTest : public testing::Test {
 protected:
  void SetUp() override {
    zip_fixtures::WriteBytes(folder_ / "big.bin", std::string(5 * 1048576, 'b'));
    entries_.push_back({"BrivonaJuniper.exe", std::string(1048576, 'x'), "", {}});
    entries_.push_back({"配置/", "", "", {}});
    // Sizes of files come from the files; names are shown in UTF-8.
    entries_.push_back({"配置/big.bin", "", folder_ / "big.bin", {}});
  }
  zip_fixtures::TempFolder folder_;
  std::vector<ZipEntry> entries_;
};

TEST_F(PackingProgressTest, ALogGetsOneLineAtTheStartAndOneAtTheEnd) {
  const std::string text = Printed(entries_, false);
  EXPECT_EQ(text.find('\r'), std::string::npos) << text;
  const std::string expected =
      "make-payload: packing 2 files, 6.0 MB, from /product\n"
      "make-payload: packed 2 files, 6.0 MB, into /nowhere/payload.zip";
  EXPECT_EQ(text.compare(0, expected.size(), expected), 0) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
}

TEST_F(PackingProgressTest, ATerminalGetsAStatusLineNamingTheFileBeingPacked) {
  const std::string text = Printed(entries_, true);
  // The first file at once; the large one as it starts, though within the
  // second; the line erased before the closing line.
  EXPECT_NE(text.find("\rpacking 0/2 files, 0.0 MB of 6.0 MB: BrivonaJuniper.exe\033[K"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(u8"\rpacking 1/2 files, 1.0 MB of 6.0 MB: 配置/big.bin\033[K"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\r\033[Kmake-payload: packed 2 files, 6.0 MB"), std::string::npos) << text;
}

}  // namespace
