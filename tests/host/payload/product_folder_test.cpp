#include "tools/make-payload/product_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "extract/extract_archive.h"
#include "tests/host/zip_fixtures/temp_folder.h"
#include "tools/make-payload/payload_check.h"
#include "tools/make-payload/zip_writer.h"

namespace {

using zip_fixtures::Exists;
using zip_fixtures::IsFolder;
using zip_fixtures::ReadBytes;
using zip_fixtures::TempFolder;
using zip_fixtures::WindowsPath;
using zip_fixtures::WriteBytes;
using zip_fixtures::WriteTimeOf;

void SetWriteTime(const std::string& path, time_t seconds) {
  const timeval times[2] = {{seconds, 0}, {seconds, 0}};
  utimes(path.c_str(), times);
}

// A product folder with nested folders, an empty one and Chinese names; the
// names here are UTF-8 as Linux keeps them (u8 literals), plain literals are
// code page 936.
class ProductFolder : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder : {u8"配置", u8"配置/深层", u8"空文件夹"}) {
      mkdir((root_ / folder).c_str(), 0755);
    }
    WriteBytes(root_ / "BrivonaJuniper.exe", "MZ the product");
    WriteBytes(root_ / "a.txt", "a");
    WriteBytes(root_ / u8"说明.txt", std::string(50000, 'x') + "end");
    WriteBytes(root_ / u8"配置/界面设置.ini", "[ui]\r\n");
    WriteBytes(root_ / u8"配置/深层/数据.bin", std::string("\0\1\2\3", 4));
    // Folders last: writing into a folder changes its time.
    for (const char* item : {"BrivonaJuniper.exe", "a.txt", u8"说明.txt", u8"配置/界面设置.ini",
                             u8"配置/深层/数据.bin", u8"配置/深层", u8"配置", u8"空文件夹"}) {
      SetWriteTime(root_ / item, kTime);
    }
    SetWriteTime(root_ / u8"说明.txt", kTime + 3600);
  }

  static constexpr time_t kTime = 1700000000;  // 2023-11-14 22:13:20 UTC
  TempFolder root_, work_;
};

TEST_F(ProductFolder, EntriesInPayloadOrderWithCodePage936NamesAndFileTimes) {
  std::vector<ZipEntry> entries;
  std::string error;
  ASSERT_TRUE(FolderPayloadEntries(root_.path(), nullptr, &entries, &error)) << error;
  // The product first, then by the bytes of the UTF-8 names: each folder
  // right before its contents, empty folders kept.
  const std::vector<std::string> expected = {"BrivonaJuniper.exe",
                                             "a.txt",
                                             "空文件夹/",
                                             "说明.txt",
                                             "配置/",
                                             "配置/深层/",
                                             "配置/深层/数据.bin",
                                             "配置/界面设置.ini"};
  std::vector<std::string> names;
  for (const ZipEntry& entry : entries) names.push_back(entry.name);
  EXPECT_EQ(names, expected);
  for (const ZipEntry& entry : entries) {
    SCOPED_TRACE(entry.name);
    const bool later = entry.name == "说明.txt";
    const DosDateTime stamp = DosDateTimeFromUnix(later ? kTime + 3600 : kTime);
    EXPECT_EQ(entry.stamp.date, stamp.date);
    EXPECT_EQ(entry.stamp.time, stamp.time);
    EXPECT_EQ(entry.sourcePath.empty(), IsFolderName(entry.name));
  }

  const int64_t fixed = 1374018038;  // SOURCE_DATE_EPOCH
  ASSERT_TRUE(FolderPayloadEntries(root_.path(), &fixed, &entries, &error)) << error;
  for (const ZipEntry& entry : entries) {
    EXPECT_EQ(entry.stamp.date, MakeDosDateTime(2013, 7, 16, 23, 40, 38).date) << entry.name;
    EXPECT_EQ(entry.stamp.time, MakeDosDateTime(2013, 7, 16, 23, 40, 38).time) << entry.name;
  }
}

TEST_F(ProductFolder, PackedArchivePassesTheCheckAndTheEngineRestoresTheFolder) {
  std::vector<ZipEntry> entries;
  std::string error;
  ASSERT_TRUE(FolderPayloadEntries(root_.path(), nullptr, &entries, &error)) << error;
  const std::string archive = work_ / "payload.zip";
  ASSERT_TRUE(WriteZipArchive(entries, Deflater::kLibdeflate, archive, &error)) << error;
  EXPECT_EQ(CheckPayloadArchive(archive), std::vector<std::string>());

  const std::string out = work_ / "out";
  ASSERT_EQ(ExtractArchiveWithSink(WindowsPath(archive).c_str(), WindowsPath(out).c_str(),
                                   [](uint32_t, uint32_t, ExtractionJob&) {}),
            1);
  // The host layer writes names as the archive holds them: code page 936.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"BrivonaJuniper.exe", "BrivonaJuniper.exe"},
      {"a.txt", "a.txt"},
      {"说明.txt", u8"说明.txt"},
      {"配置/界面设置.ini", u8"配置/界面设置.ini"},
      {"配置/深层/数据.bin", u8"配置/深层/数据.bin"}};
  for (const auto& [installed, source] : files) {
    SCOPED_TRACE(installed);
    ASSERT_TRUE(Exists(out + "/" + installed));
    EXPECT_EQ(ReadBytes(out + "/" + installed), ReadBytes(root_ / source));
    EXPECT_EQ(WriteTimeOf(out + "/" + installed), WriteTimeOf(root_ / source));
  }
  EXPECT_TRUE(IsFolder(out + "/空文件夹"));
}

TEST_F(ProductFolder, StopsAtAnItemTheInstallerCannotCarry) {
  std::vector<ZipEntry> entries;
  std::string error;
  const std::string emoji = root_ / u8"配置/图标😀.png";
  WriteBytes(emoji, "png");
  EXPECT_FALSE(FolderPayloadEntries(root_.path(), nullptr, &entries, &error));
  EXPECT_NE(error.find(emoji), std::string::npos) << error;
  EXPECT_NE(error.find("code-page-936"), std::string::npos) << error;

  std::remove(emoji.c_str());
  const std::string pipe = root_ / "pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_FALSE(FolderPayloadEntries(root_.path(), nullptr, &entries, &error));
  EXPECT_NE(error.find(pipe), std::string::npos) << error;

  EXPECT_FALSE(FolderPayloadEntries(root_ / "no such folder", nullptr, &entries, &error));
}

TEST_F(ProductFolder, LinksAreCarriedAsWhatTheyNameInsideTheFolder) {
  ASSERT_EQ(symlink("a.txt", (root_ / "alias.txt").c_str()), 0);
  ASSERT_EQ(symlink(u8"配置/深层", (root_ / "deep").c_str()), 0);
  std::vector<FolderItem> items;
  std::string error;
  ASSERT_TRUE(ListProductFolder(root_.path(), &items, &error)) << error;
  std::vector<std::string> names;
  for (const FolderItem& item : items) names.push_back(item.name);
  for (const char* name : {"alias.txt", "deep/", u8"deep/数据.bin"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
}

TEST_F(ProductFolder, LinksOutsideTheFolderOrInALoopStopIt) {
  const struct {
    const char* link;
    std::string target;
    const char* message;
  } cases[] = {
      {"out", "/etc", "link \"out\" -> \"/etc\" leads outside the product folder"},
      {"up", "../..", "leads outside the product folder"},
      {u8"配置/back", "..", u8"link \"配置/back\" makes a loop"},
      {"self", "self", "link \"self\" -> \"self\": a loop of links"},
      {"gone", "nothing-here", "link \"gone\" -> \"nothing-here\": leads to nothing"},
      // A link of thousands of characters is named, not printed whole.
      {"long", std::string(3000, 'x'), "link \"long\" -> \"xxx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    const std::string link = root_ / c.link;
    ASSERT_EQ(symlink(c.target.c_str(), link.c_str()), 0);
    std::vector<FolderItem> items;
    std::string error;
    EXPECT_FALSE(ListProductFolder(root_.path(), &items, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_LT(error.size(), 200u) << error;
    std::remove(link.c_str());
  }
}

}  // namespace
