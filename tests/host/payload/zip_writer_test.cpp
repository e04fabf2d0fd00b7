#include "tools/make-payload/zip_writer.h"

#include <gtest/gtest.h>
#include <unzip.h>

#include <string>
#include <vector>

#include "tests/host/zip_fixtures/temp_folder.h"
#include "tools/make-payload/cp936.h"

namespace {

using zip_fixtures::ReadBytes;
using zip_fixtures::TempFolder;

const DosDateTime kStamp = MakeDosDateTime(2013, 7, 16, 23, 40, 38);

struct ReadEntry {
  std::string name;
  unz_file_info info;
  std::string content;
  int closeResult;  // UNZ_CRCERROR when the stored CRC does not match the data
};

// Reads every entry of the archive back with minizip.
bool ReadArchive(const std::string& path, unz_global_info* global,
                 std::vector<ReadEntry>* entries) {
  unzFile zip = unzOpen(path.c_str());
  if (!zip) return false;
  unzGetGlobalInfo(zip, global);
  for (int r = unzGoToFirstFile(zip); r == UNZ_OK; r = unzGoToNextFile(zip)) {
    ReadEntry entry;
    char name[260] = {};
    unzGetCurrentFileInfo(zip, &entry.info, name, sizeof(name), nullptr, 0, nullptr, 0);
    entry.name = name;
    unzOpenCurrentFile(zip);
    char buffer[4096];
    for (int n; (n = unzReadCurrentFile(zip, buffer, sizeof(buffer))) > 0;) {
      entry.content.append(buffer, n);
    }
    entry.closeResult = unzCloseCurrentFile(zip);
    entries->push_back(entry);
  }
  return unzClose(zip) == UNZ_OK;
}

class ZipWriter : public testing::Test {
 protected:
  std::string Write(const std::vector<ZipEntry>& entries, Deflater deflater,
                    const std::string& name = "out.zip") {
    std::string error;
    EXPECT_TRUE(WriteZipArchive(entries, deflater, folder_ / name, &error)) << error;
    return folder_ / name;
  }
  TempFolder folder_;
};

TEST_F(ZipWriter, DosDateTimeFields) {
  EXPECT_EQ(kStamp.date, (33 << 9) | (7 << 5) | 16);
  EXPECT_EQ(kStamp.time, (23 << 11) | (40 << 5) | 19);
  // 2013-07-16 23:40:39 UTC: odd seconds round down.
  const DosDateTime fromUnix = DosDateTimeFromUnix(1374018039);
  EXPECT_EQ(fromUnix.date, kStamp.date);
  EXPECT_EQ(fromUnix.time, kStamp.time);
  // Outside what MS-DOS times hold: the nearest end.
  EXPECT_EQ(DosDateTimeFromUnix(0).date, (0 << 9) | (1 << 5) | 1);
  EXPECT_EQ(DosDateTimeFromUnix(0).time, 0);
  EXPECT_EQ(DosDateTimeFromUnix(int64_t{1} << 40).date, (127 << 9) | (12 << 5) | 31);
}

TEST_F(ZipWriter, EntriesReadBackAsWindowsMakesThemWithEitherDeflater) {
  std::string big;
  for (int i = 0; i < 100000; ++i) big += static_cast<char>("abcdefgh"[i % 7] + i % 3);
  zip_fixtures::WriteBytes(folder_ / "source.bin", big);
  // The recipe's names are UTF-8 (u8 literals); plain literals here are
  // compiled to code page 936, the bytes the archive must hold.
  std::string cp936Folder;
  ASSERT_TRUE(Utf8ToCp936(u8"配置/", &cp936Folder));
  ASSERT_EQ(cp936Folder, "配置/");
  const DosDateTime other = MakeDosDateTime(2024, 2, 29, 8, 0, 0);
  std::vector<ZipEntry> input = {{"BrivonaJuniper.exe", "", folder_ / "source.bin", kStamp},
                                 {"empty.ini", "", "", kStamp},
                                 {cp936Folder, "", "", other},
                                 {cp936Folder + "a.ini", "x=1", "", kStamp}};
  for (Deflater deflater : {Deflater::kLibdeflate, Deflater::kZlib}) {
    SCOPED_TRACE(deflater == Deflater::kZlib ? "zlib" : "libdeflate");
    unz_global_info global;
    std::vector<ReadEntry> entries;
    ASSERT_TRUE(ReadArchive(Write(input, deflater), &global, &entries));
    EXPECT_EQ(global.number_entry, 4u);
    EXPECT_EQ(global.size_comment, 0u);
    ASSERT_EQ(entries.size(), input.size());
    for (size_t i = 0; i < input.size(); ++i) {
      SCOPED_TRACE(i);
      const bool folder = i == 2;
      EXPECT_EQ(entries[i].name, input[i].name);
      EXPECT_EQ(entries[i].content, i == 0 ? big : input[i].content);
      EXPECT_EQ(entries[i].closeResult, UNZ_OK);
      EXPECT_EQ(entries[i].info.compression_method, folder ? 0u : 8u);
      EXPECT_EQ(entries[i].info.external_fa, folder ? 0x10u : 0x20u);
      EXPECT_EQ(entries[i].info.version, 0x14u);
      EXPECT_EQ(entries[i].info.version_needed, 20u);
      EXPECT_EQ(entries[i].info.flag, 0u);  // no UTF-8 name flag (bit 11), no descriptor
      EXPECT_EQ(entries[i].info.size_file_extra, 0u);
      const DosDateTime stamp = input[i].stamp;
      EXPECT_EQ(entries[i].info.dosDate, static_cast<uLong>(stamp.date) << 16 | stamp.time);
    }
    EXPECT_LT(entries[0].info.compressed_size, big.size() / 4);
  }
}

TEST_F(ZipWriter, LocalHeadersCarryNoExtraFieldEither) {
  const std::string bytes = ReadBytes(
      Write({{"a.txt", "hello", "", kStamp}, {"d/", "", "", kStamp}}, Deflater::kLibdeflate));
  for (size_t at = bytes.find("PK\x03\x04"); at != std::string::npos;
       at = bytes.find("PK\x03\x04", at + 4)) {
    EXPECT_EQ(bytes[at + 6] | bytes[at + 7], 0) << "flags at " << at;
    EXPECT_EQ(bytes[at + 28] | bytes[at + 29], 0) << "extra field length at " << at;
  }
}

TEST_F(ZipWriter, SameInputsGiveSameBytes) {
  const std::vector<ZipEntry> input = {
      {"a.txt", "hello", "", kStamp}, {"d/", "", "", kStamp}, {"d/b.txt", "world", "", kStamp}};
  EXPECT_EQ(ReadBytes(Write(input, Deflater::kLibdeflate, "1.zip")),
            ReadBytes(Write(input, Deflater::kLibdeflate, "2.zip")));
}

TEST_F(ZipWriter, RefusesMalformedEntries) {
  const std::vector<std::vector<ZipEntry>> cases = {
      {{"", "data", "", kStamp}},
      {{"folder/", "a folder holds no data", "", kStamp}},
      {{std::string(0x10000, 'n'), "", "", kStamp}},
      {{std::string("a\0b", 3), "", "", kStamp}},
      {{"missing.bin", "", folder_ / "no such file", kStamp}},
  };
  for (const auto& entries : cases) {
    std::string error;
    EXPECT_FALSE(WriteZipArchive(entries, Deflater::kLibdeflate, folder_ / "bad.zip", &error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(WindowsText, CodePage936WithCrLf) {
  std::string out;
  ASSERT_TRUE(ToWindowsText(u8"安装\nA\r\n\n", &out));
  EXPECT_EQ(out, "安装\r\nA\r\n\r\n");
}

TEST(WindowsText, RefusesWhatCodePage936Lacks) {
  const std::string outsideGbk = u8"😀";
  std::string out;
  EXPECT_FALSE(ToWindowsText(outsideGbk, &out));
  EXPECT_FALSE(ToWindowsText("\xC3", &out));  // a UTF-8 sequence cut short
}

TEST(CodePage936, ReadsBackOnlyValidBytes) {
  std::string utf8;
  ASSERT_TRUE(Cp936ToUtf8("配置/a.ini", &utf8));
  EXPECT_EQ(utf8, u8"配置/a.ini");
  EXPECT_FALSE(Cp936ToUtf8("a\xFF", &utf8));
  EXPECT_FALSE(Cp936ToUtf8("\xC5", &utf8));  // a lead byte without its trail byte
}

}  // namespace
