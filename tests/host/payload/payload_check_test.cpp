// The build's payload check against archives made byte by byte, one for
// each way a payload makes the installation fail or go wrong, next to what
// the installer's engine does with the same archive: the failure on the
// user's machine that the check prevents.
#include "tools/make-payload/payload_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "extract/extract_archive.h"
#include "tests/host/support/windows_name_pairs.h"
#include "tests/host/zip_fixtures/temp_folder.h"
#include "tests/host/zip_fixtures/zip_builder.h"

namespace {

using namespace zip_fixtures;

EntrySpec Product() { return FileEntry("BrivonaJuniper.exe", "MZ the product"); }

EntrySpec With(EntrySpec entry, const std::function<void(EntrySpec&)>& change) {
  change(entry);
  return entry;
}

struct BadPayload {
  const char* label;
  std::string archive;
  std::string message;   // a part of the one line the check gives for it
  int32_t engineResult;  // ExtractArchiveWithSink: 0 failed, 1 "succeeded"
  // For a payload the engine takes: the path below the installation folder
  // that is missing although the product needs it.
  std::string missingAfterInstall;
};

std::string Bytes(const std::vector<EntrySpec>& entries) { return BuildZip(entries).bytes; }

std::vector<BadPayload> BadPayloads() {
  std::vector<BadPayload> cases;
  cases.push_back({"no-product", Bytes({FileEntry("readme.txt", "x")}),
                   "\"BrivonaJuniper.exe\": no such file at the archive's root", 1,
                   "BrivonaJuniper.exe"});
  cases.push_back({"no-folder-entry", Bytes({Product(), FileEntry("配置/界面设置.ini", "[ui]")}),
                   u8"entry \"配置/界面设置.ini\": no folder entry for \"配置/\" comes before it",
                   0, ""});
  // Java's and Go's writers: a name ending in "/" with file attributes.
  cases.push_back({"separator-without-folder-attribute",
                   Bytes({Product(), With(FolderEntry("data/"),
                                          [](EntrySpec& e) {
                                            e.externalAttributes =
                                                kUnixRegular644 | kDosAttributesArchive;
                                          })}),
                   "entry \"data/\": the name ends in a separator but the entry lacks the folder "
                   "attribute",
                   0, ""});
  {
    // A self-extractor's stub before the archive, offsets adjusted.
    ZipBytes zip = BuildZip({Product()});
    const std::string stub = "MZ" + std::string(62, '\0');
    for (size_t at : zip.centralOffsets) SetU32(zip.bytes, at + 42, 0 + stub.size());
    SetU32(zip.bytes, zip.endOffset + 16,
           static_cast<uint32_t>(zip.centralOffsets[0] + stub.size()));
    cases.push_back({"bytes-before-first-local-header", stub + zip.bytes,
                     "archive: 64 bytes come before the first local header", 0, ""});
  }
  cases.push_back({"utf8-name-flag",
                   Bytes({Product(), With(FileEntry(u8"说明.txt", "readme"),
                                          [](EntrySpec& e) { e.flags = 0x800; })}),
                   "the name is marked as UTF-8 (flag bit 11)", 1, "说明.txt"});
  cases.push_back({"not-code-page-936", Bytes({Product(), FileEntry("a\xFF.txt", "x")}),
                   "entry \"a\\xFF.txt\": the name is not valid code page 936", 1, ""});
  cases.push_back(
      {"encrypted",
       Bytes({Product(), With(FileEntry("secret.dat", "x"), [](EntrySpec& e) { e.flags = 1; })}),
       "entry \"secret.dat\": the entry is encrypted", 0, ""});
  cases.push_back({"lzma-method",
                   Bytes({Product(), With(FileEntry("packed.dat", "lzma bytes"),
                                          [](EntrySpec& e) { e.method = 14; })}),
                   "entry \"packed.dat\": compression method 14", 0, ""});
  cases.push_back({"name-of-260-bytes", Bytes({Product(), FileEntry(std::string(260, 'n'), "x")}),
                   "the name has 260 bytes; the installer takes at most 259", 0, ""});
  cases.push_back({"dot-dot", Bytes({Product(), FileEntry("../evil.txt", "x")}),
                   "entry \"../evil.txt\": the installer refuses the name", 0, ""});
  cases.push_back({"drive-letter", Bytes({Product(), FileEntry("C:/evil.txt", "x")}),
                   "entry \"C:/evil.txt\": the installer refuses the name", 0, ""});
  cases.push_back({"leading-separator", Bytes({Product(), FileEntry("/evil.txt", "x")}),
                   "entry \"/evil.txt\": the installer refuses the name", 0, ""});
  // "C:\\Brivona软件\\BrivonaJuniper\\" has 30 bytes: a name of 230 makes a
  // path of 260, a folder's of 218 one of 248. The engine fails the file as
  // it would there (the test's folder is longer still); the folder only
  // CreateDirectoryA refuses, which Linux does not have.
  cases.push_back({"file-path-too-long-in-default-folder",
                   Bytes({Product(), FileEntry(std::string(230, 'n'), "x")}),
                   "its path has 260 bytes, 1 more than the 259 Windows allows for a file", 0, ""});
  cases.push_back({"folder-path-too-long-in-default-folder",
                   Bytes({Product(), FolderEntry(std::string(217, 'f') + "/")}),
                   "its path has 248 bytes, 1 more than the 247 Windows allows for a folder", 1,
                   ""});
  // Names Windows refuses or changes: the engine refuses the whole archive.
  const struct {
    const char* label;
    std::string name;
    const char* message;
  } windowsNames[] = {
      {"device-name", "aux.c", "entry \"aux.c\": a level is a device name of Windows"},
      {"device-name-last-level", "sub/NUL", "entry \"sub/NUL\": a level is a device name"},
      {"device-name-folder", "con/x.txt", "entry \"con/x.txt\": a level is a device name"},
      {"trailing-dot", "trail.", "entry \"trail.\": a level ends in a dot or a space"},
      {"trailing-space", "sp ", "entry \"sp \": a level ends in a dot or a space"},
      {"reserved-character", "q?.txt", "entry \"q?.txt\": the name holds one of < > :"},
      {"control-character", "a\x01.txt", "the name holds a control character"},
  };
  for (const auto& w : windowsNames) {
    cases.push_back({w.label, Bytes({Product(), FileEntry(w.name, "x")}), w.message, 0, ""});
  }
  // One name on NTFS, though not the same bytes: full-width, Greek and
  // Cyrillic letters in code page 936.
  cases.push_back({"duplicate-full-width",
                   Bytes({Product(), FileEntry("Ａ.txt", "upper"), FileEntry("ａ.txt", "lower")}),
                   u8"entry \"ａ.txt\": the same name as entry \"Ａ.txt\" on Windows", 1, ""});
  cases.push_back({"duplicate-greek",
                   Bytes({Product(), FileEntry("Σ.txt", "upper"), FileEntry("σ.txt", "lower")}),
                   u8"entry \"σ.txt\": the same name as entry \"Σ.txt\" on Windows", 1, ""});
  cases.push_back({"duplicate-cyrillic-folder",
                   Bytes({Product(), FolderEntry("Д/"), FolderEntry("д/")}),
                   u8"entry \"д/\": the same name as entry \"Д/\" on Windows", 1, ""});
  cases.push_back(
      {"duplicate-name",
       Bytes({Product(), FileEntry("Juniper.ini", "first"), FileEntry("juniper.INI", "second")}),
       "entry \"juniper.INI\": the same name as entry \"Juniper.ini\" on Windows", 1, ""});
  {
    ZipBytes zip = BuildZip({Product(), FileEntry("a.txt", "x"), FileEntry("b.txt", "y")});
    zip.bytes[zip.centralOffsets[1]] = 'X';  // the directory breaks off at the second record
    cases.push_back({"directory-breaks-off", zip.bytes,
                     "archive: the installer's reader cannot walk past entry 1 of the 3", 0, ""});
  }
  {
    ZipBytes zip = BuildZip({Product(), FileEntry("a.txt", "x")});
    SetU16(zip.bytes, zip.localOffsets[1] + 8, 0);  // the local header says stored
    cases.push_back({"local-header-disagrees", zip.bytes,
                     "entry \"a.txt\": its local header disagrees with the central directory", 0,
                     ""});
  }
  cases.push_back(
      {"crc-mismatch",
       Bytes({Product(),
              With(FileEntry("a.txt", "data"), [](EntrySpec& e) { e.corruptCrc = true; })}),
       "entry \"a.txt\": its data does not inflate to its recorded size and CRC-32", 0, ""});
  return cases;
}

class PayloadCheck : public testing::Test {
 protected:
  std::string WriteArchive(const std::string& name, const std::string& bytes) {
    WriteBytes(folder_ / name, bytes);
    // For a listing of the build's messages next to extract-zip's results.
    if (const char* keep = std::getenv("PAYLOAD_CHECK_KEEP_ARCHIVES")) {
      WriteBytes(std::string(keep) + "/" + name, bytes);
    }
    return folder_ / name;
  }
  int32_t Install(const std::string& archive, const std::string& destination) {
    return ExtractArchiveWithSink(WindowsPath(archive).c_str(), WindowsPath(destination).c_str(),
                                  [](uint32_t, uint32_t, ExtractionJob&) {});
  }
  TempFolder folder_;
};

TEST_F(PayloadCheck, EachBadPayloadGetsOneMessageNamingItAndTheEngineFailsOrGoesWrong) {
  for (const BadPayload& bad : BadPayloads()) {
    SCOPED_TRACE(bad.label);
    const std::string archive = WriteArchive(std::string(bad.label) + ".zip", bad.archive);
    const std::vector<std::string> problems = CheckPayloadArchive(archive);
    ASSERT_EQ(problems.size(), 1u) << testing::PrintToString(problems);
    // Names are shown in UTF-8, as the build log reads them.
    EXPECT_NE(problems[0].find(bad.message), std::string::npos) << problems[0];

    const std::string installed = folder_ / (std::string(bad.label) + "-installed");
    EXPECT_EQ(Install(archive, installed), bad.engineResult);
    if (!bad.missingAfterInstall.empty()) {
      EXPECT_FALSE(Exists(installed + "/" + bad.missingAfterInstall));
    }
  }
}

TEST_F(PayloadCheck, WhatTheEngineMakesOfTheQuietFailures) {
  // Duplicates: the later entry replaces the earlier file.
  const std::string dup = WriteArchive(
      "dup.zip",
      Bytes({Product(), FileEntry("Juniper.ini", "first"), FileEntry("Juniper.ini", "second")}));
  EXPECT_EQ(Install(dup, folder_ / "dup"), 1);
  EXPECT_EQ(ReadBytes(folder_ / "dup/Juniper.ini"), "second");
  // The UTF-8 flag: the file lands under the UTF-8 bytes read as code page
  // 936, not under its name.
  const std::string utf8 =
      WriteArchive("utf8.zip", Bytes({Product(), With(FileEntry(u8"说明.txt", "readme"),
                                                      [](EntrySpec& e) { e.flags = 0x800; })}));
  EXPECT_EQ(Install(utf8, folder_ / "utf8"), 1);
  EXPECT_TRUE(Exists(folder_ / (std::string("utf8/") + u8"说明.txt")));
  EXPECT_FALSE(Exists(folder_ / "utf8/说明.txt"));
}

// The build's duplicate check takes two names for one exactly when Windows
// does: the later file would replace the earlier.
TEST_F(PayloadCheck, TwoNamesAreOneExactlyWhenWindowsTakesThemForOne) {
  for (const WindowsNamePair& pair : WindowsNamePairs()) {
    SCOPED_TRACE(pair.script);
    const std::string archive = WriteArchive(
        "pair.zip", Bytes({Product(), FileEntry(pair.first, "1"), FileEntry(pair.second, "2")}));
    const std::vector<std::string> problems = CheckPayloadArchive(archive);
    if (!pair.sameName) {
      EXPECT_EQ(problems, std::vector<std::string>());
      continue;
    }
    ASSERT_EQ(problems.size(), 1u) << testing::PrintToString(problems);
    EXPECT_NE(problems[0].find("the same name as entry"), std::string::npos) << problems[0];
  }
}

TEST_F(PayloadCheck, EveryProblemOfOneArchiveIsListed) {
  const std::string archive = WriteArchive(
      "many.zip", Bytes({FileEntry("../x", "1"), FileEntry("d/a.txt", "2"),
                         With(FileEntry("e.dat", "3"), [](EntrySpec& e) { e.method = 12; })}));
  const std::vector<std::string> problems = CheckPayloadArchive(archive);
  ASSERT_EQ(problems.size(), 4u) << testing::PrintToString(problems);
  EXPECT_NE(problems[0].find("\"../x\""), std::string::npos);
  EXPECT_NE(problems[1].find("\"d/a.txt\""), std::string::npos);
  EXPECT_NE(problems[2].find("\"e.dat\""), std::string::npos);
  EXPECT_NE(problems[3].find("BrivonaJuniper.exe"), std::string::npos);
}

// The most entries an end record counts, 0xFFFF, is also the count at which
// the dependency's walk looks for 64-bit records: the check reads as many
// entries as the directory counts, as the engine does, and no more.
TEST_F(PayloadCheck, TheMostEntriesAnArchiveCountsPass) {
  std::vector<EntrySpec> entries = {Product()};
  for (int i = 1; i < 0xFFFF; ++i) {
    EntrySpec entry = FileEntry("n" + std::to_string(i), "");
    entry.method = 0;
    entries.push_back(entry);
  }
  const std::string archive = WriteArchive("most.zip", Bytes(entries));
  EXPECT_EQ(CheckPayloadArchive(archive), std::vector<std::string>());
}

TEST_F(PayloadCheck, WellMadePayloadsPass) {
  std::vector<EntrySpec> standIn = TenEntriesWithFolder();
  standIn[0] = Product();
  // Folder entries as Unix tools make them, a folder entry whose levels the
  // engine creates at once, a backslash inside a two-byte character.
  const std::vector<EntrySpec> unixMade = {
      Product(),
      With(FolderEntry("a/b/"), [](EntrySpec& e) { e.externalAttributes = kUnixDirectory755; }),
      FileEntry("a/x.txt", "x"),
      FileEntry("a/b/y.txt", "y"),
      FileEntry("表.txt", "\x5C is the second byte of the first character"),
  };
  for (const auto& entries : {standIn, unixMade}) {
    const std::string archive = WriteArchive("good.zip", Bytes(entries));
    EXPECT_EQ(CheckPayloadArchive(archive), std::vector<std::string>());
    EXPECT_EQ(Install(archive, folder_ / "good"), 1);
  }
}

}  // namespace
