// The checks made at the install click: targets against Windows' limits,
// room on the volumes, and the texts of the boxes they lead to.
#include "app/install_checks.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <unordered_set>

#include "app/install_messages.h"
#include "tests/host/zip_fixtures/zip_builder.h"

namespace {

using zip_fixtures::BuildZip;
using zip_fixtures::EntrySpec;

PayloadEntry File(const std::string& name) { return {name, 1, false}; }
PayloadEntry Folder(const std::string& name) { return {name, 0, true}; }

// A folder text of exactly length bytes, made of "D:\" and a's.
std::string FolderOf(size_t length) { return "D:\\" + std::string(length - 3, 'a'); }

bool AllExist(const std::string&) { return true; }

// A name of n bytes.
std::string Name(size_t n) { return std::string(n, 'n'); }

TEST(FolderDepth, LimitsOfFilesAndFolders) {
  const struct Case {
    const char* what;
    std::string folder;
    std::vector<PayloadEntry> entries;
    bool fits;
    size_t limit;  // the limit of the deciding target
    FolderExists folderExists = AllExist;
  } cases[] = {
      // "D:\aaa…\nnn…": the folder of 200 bytes, a backslash and the name.
      {"a file target of 259 bytes", FolderOf(200), {File(Name(58))}, true, 260},
      {"a file target of 260 bytes", FolderOf(200), {File(Name(59))}, false, 260},
      {"a trailing backslash is not doubled", FolderOf(200) + "\\", {File(Name(59))}, false, 260},
      {"a trailing backslash, one byte less", FolderOf(200) + "\\", {File(Name(58))}, true, 260},
      {"names join with backslashes", FolderOf(200), {File("ab/" + Name(56))}, false, 260},
      // Two-byte characters count as two bytes each: 200 + 1 + 55 + 4 = 260.
      {"a two-byte name", FolderOf(200), {File(Name(55) + "软件")}, false, 260},
      {"a two-byte folder", FolderOf(199) + "软", {File(Name(58))}, false, 260},
      // A folder of 248 bytes cannot be created, though a file of that
      // length could be; one that exists is not created.
      {"a new folder target of 247 bytes",
       FolderOf(200),
       {Folder(Name(45) + "/")},
       true,
       248,
       nullptr},
      {"a new folder target of 248 bytes",
       FolderOf(200),
       {Folder(Name(46) + "/")},
       false,
       248,
       nullptr},
      {"an existing folder target of 248 bytes",
       FolderOf(200),
       {Folder(Name(46) + "/"), File("x")},
       true,
       248},
      {"a new installation folder", FolderOf(247), {}, false, 248, nullptr},
      // An existing one is not created again, but the folder that keeps
      // what the installation replaces (4 bytes more) is made in it every
      // time, and so decides.
      {"an existing installation folder", FolderOf(242), {File("x")}, true, 248},
      {"no room in it for the backup folder", FolderOf(243), {File("x")}, false, 248},
      {"the longest entry decides",
       FolderOf(200),
       {File("a.txt"), File(std::string(59, 'n')), File("b.txt")},
       false,
       260},
  };
  for (const Case& c : cases) {
    const DepthVerdict verdict = CheckFolderDepth(c.folder, c.entries, c.folderExists);
    EXPECT_EQ(verdict.fits, c.fits) << c.what;
    EXPECT_EQ(verdict.limit, c.limit) << c.what;
  }
  // A second byte 0x5C ends no folder level: no backslash is added after
  // it, and none is removed.
  const DepthVerdict verdict = CheckFolderDepth("D:\\\x81\x5C", {File(Name(250))}, AllExist);
  EXPECT_EQ(verdict.longestTarget, "D:\\\x81\x5C\\" + Name(250));
}

// A folder tree for SurveyTargets: each folder's path (ending in a
// backslash, as the survey asks) and its listing; every listing is counted.
struct FakeTree {
  std::map<std::string, std::vector<ListedItem>> folders;
  std::vector<std::string> listed;
  ListFolder Lister() {
    return [this](const std::string& folder, std::vector<ListedItem>& items) {
      listed.push_back(folder);
      const auto found = folders.find(folder);
      if (found == folders.end()) return false;
      items = found->second;
      return true;
    };
  }
};

const std::vector<PayloadEntry> kProduct = {
    {"BrivonaJuniper.exe", 100, false}, {"lib/", 0, true},
    {"lib/a.dll", 10, false},           {"lib/sub/", 0, true},
    {"lib/sub/b.dll", 20, false},       {"配置/", 0, true},
    {"配置/设置.ini", 30, false},
};

TEST(SurveyTargets, NothingBelowAMissingInstallationFolder) {
  FakeTree tree;
  const ExistingTargets found =
      SurveyTargets("D:\\Brivona软件\\BrivonaJuniper", kProduct, tree.Lister());
  EXPECT_EQ(tree.listed, (std::vector<std::string>{"D:\\Brivona软件\\BrivonaJuniper\\"}));
  EXPECT_TRUE(found.folders.empty());
  EXPECT_TRUE(found.files.empty());
}

TEST(SurveyTargets, OneListingPerExistingFolderAndNamesInAnyAsciiCase) {
  FakeTree tree;
  tree.folders["D:\\P\\"] = {
      {".", 0, true},   {"..", 0, true},   {"BRIVONAJUNIPER.EXE", 7000, false},
      {"Lib", 0, true}, {"配置", 0, true}, {"old.txt", 5, false}};
  // lib\sub is missing: its file costs no query.
  tree.folders["D:\\P\\lib\\"] = {{"A.dll", 300, false}};
  tree.folders["D:\\P\\配置\\"] = {{"设置.INI", 40, false}};
  const ExistingTargets found = SurveyTargets("D:\\P", kProduct, tree.Lister());
  EXPECT_EQ(tree.listed, (std::vector<std::string>{"D:\\P\\", "D:\\P\\lib\\", "D:\\P\\配置\\"}));
  // The targets as the engine forms them, with the names the payload gives.
  const std::vector<std::pair<std::string, uint64_t>> expected = {
      {"D:\\P\\BrivonaJuniper.exe", 7000},
      {"D:\\P\\lib\\a.dll", 300},
      {"D:\\P\\配置\\设置.ini", 40}};
  std::vector<std::pair<std::string, uint64_t>> files;
  for (const ExistingFile& file : found.files) files.emplace_back(file.target, file.size);
  EXPECT_EQ(files, expected);
  EXPECT_EQ(found.folders,
            (std::unordered_set<std::string>{"D:\\P\\", "D:\\P\\lib\\", "D:\\P\\配置\\"}));
}

TEST(SurveyTargets, WhatIsInTheWayOfTheOtherKind) {
  FakeTree tree;
  // A folder where a file goes replaces nothing; a file where a folder goes
  // keeps the engine from creating it, and is not listed. Both are clashes,
  // named once each, in any case.
  tree.folders["D:\\P\\"] = {{"BrivonaJuniper.exe", 0, true}, {"LIB", 9, false}};
  const ExistingTargets found = SurveyTargets("D:\\P\\", kProduct, tree.Lister());
  EXPECT_EQ(tree.listed, (std::vector<std::string>{"D:\\P\\"}));
  EXPECT_TRUE(found.files.empty());
  EXPECT_EQ(found.folders, (std::unordered_set<std::string>{"D:\\P\\", "D:\\P\\lib\\"}));
  EXPECT_EQ(found.clashes, (std::vector<std::string>{"D:\\P\\BrivonaJuniper.exe", "D:\\P\\lib\\"}));

  // A file where a folder goes that only a file's name implies (no entry
  // of its own), and one deeper down.
  FakeTree deeper;
  deeper.folders["D:\\P\\"] = {{"lib", 0, true}, {"doc", 1, false}};
  deeper.folders["D:\\P\\lib\\"] = {{"sub", 4, false}};
  const ExistingTargets implied = SurveyTargets(
      "D:\\P", {File("doc/a.txt"), File("doc/b.txt"), Folder("lib/"), File("lib/sub/c.dll")},
      deeper.Lister());
  EXPECT_EQ(implied.clashes, (std::vector<std::string>{"D:\\P\\doc\\", "D:\\P\\lib\\sub\\"}));
  EXPECT_TRUE(implied.files.empty());
}

TEST(SurveyTargets, FoldersThatAreLinksAreNamedWhereThePayloadGoesIntoThem) {
  FakeTree tree;
  // lib is a link the payload writes into, at two depths; 配置 a link the
  // payload only names as a folder of its own; old a link it never names.
  tree.folders["D:\\P\\"] = {
      {"Lib", 0, true, true}, {"配置", 0, true, true}, {"old", 0, true, true}};
  tree.folders["D:\\P\\lib\\"] = {{"sub", 0, true, true}};
  const ExistingTargets found = SurveyTargets(
      "D:\\P", {Folder("lib/"), File("lib/a.dll"), File("LIB/sub/b.dll"), Folder("配置/")},
      tree.Lister());
  EXPECT_EQ(found.linked, (std::vector<std::string>{"D:\\P\\lib\\", "D:\\P\\LIB\\sub\\"}));
  EXPECT_TRUE(found.clashes.empty());

  FakeTree plain;
  plain.folders["D:\\P\\"] = {{"lib", 0, true}};
  EXPECT_TRUE(SurveyTargets("D:\\P", {File("lib/a.dll")}, plain.Lister()).linked.empty());
}

// The folders that must let the user make a file: those the extraction
// makes or replaces something in, never one it only passes through, nor the
// installation folder, nor one that is missing.
TEST(SurveyTargets, TheExistingFoldersThePayloadWritesInto) {
  struct Case {
    const char* what;
    std::map<std::string, std::vector<ListedItem>> folders;
    std::vector<PayloadEntry> entries;
    std::vector<std::string> writtenInto;
    std::vector<std::string> listed;
  };
  const std::vector<Case> cases = {
      {"a file's folder, and the folder that gets a missing subfolder, once each",
       {{"D:\\P\\", {{"Lib", 0, true}, {"配置", 0, true}}},
        {"D:\\P\\lib\\", {{"A.dll", 3, false}}},
        {"D:\\P\\配置\\", {}}},
       kProduct,
       {"D:\\P\\lib\\", "D:\\P\\配置\\"},
       {"D:\\P\\", "D:\\P\\lib\\", "D:\\P\\配置\\"}},
      {"a folder only passed through is not written into",
       {{"D:\\P\\", {{"a", 0, true}}}, {"D:\\P\\a\\", {{"b", 0, true}}}, {"D:\\P\\a\\b\\", {}}},
       {Folder("a/"), Folder("a/b/"), File("a/b/f.txt")},
       {"D:\\P\\a\\b\\"},
       {"D:\\P\\", "D:\\P\\a\\", "D:\\P\\a\\b\\"}},
      {"missing levels are made in the nearest existing one",
       {{"D:\\P\\", {{"a", 0, true}}}, {"D:\\P\\a\\", {}}},
       {Folder("a/x/y/"), File("a/x/y/f.txt")},
       {"D:\\P\\a\\"},
       {"D:\\P\\", "D:\\P\\a\\"}},
      {"a folder only a file's name implies, in any case",
       {{"D:\\P\\", {{"doc", 0, true}}}, {"D:\\P\\doc\\", {}}},
       {File("doc/a.txt"), File("DOC/b.txt")},
       {"D:\\P\\doc\\"},
       {"D:\\P\\", "D:\\P\\doc\\"}},
      {"files at the top and missing folders there: the writing probe's",
       {{"D:\\P\\", {{"BrivonaJuniper.exe", 9, false}}}},
       kProduct,
       {},
       {"D:\\P\\"}},
      {"a missing installation folder", {}, kProduct, {}, {"D:\\P\\"}},
  };
  for (const Case& c : cases) {
    FakeTree tree;
    tree.folders = c.folders;
    EXPECT_EQ(SurveyTargets("D:\\P", c.entries, tree.Lister()).writtenInto, c.writtenInto)
        << c.what;
    EXPECT_EQ(tree.listed, c.listed) << c.what;
  }
}

// A folder where every file the payload puts exists already, a plain file
// of the entry's size and name, may need no new file at all: it is not
// tried at the click, and its files name it, to be tried should one of
// them be replaced after all. Anything else written there has it tried.
TEST(SurveyTargets, AFolderWhoseEveryFileMayBeKeptIsTriedOnlyIfOneIsReplaced) {
  const std::vector<PayloadEntry> payload = {
      {"lib/", 0, true}, {"lib/a.dll", 10, false}, {"lib/b.dll", 20, false}};
  const ListedItem a{"a.dll", 10, false, false};
  const ListedItem b{"b.dll", 20, false, false};
  struct Case {
    const char* what;
    std::vector<ListedItem> inLib;
    std::vector<PayloadEntry> entries;
    bool untried;  // else lib is among writtenInto
  };
  const std::vector<Case> cases = {
      {"both there with the entries' sizes", {a, b}, payload, true},
      {"one of another size", {a, {"b.dll", 21, false, false}}, payload, false},
      {"one missing", {a}, payload, false},
      {"one spelled in another case", {a, {"B.dll", 20, false, false}}, payload, false},
      {"one a link", {a, {"b.dll", 20, false, true}}, payload, false},
      {"a name twice in the payload",
       {a, b},
       {payload[0], payload[1], payload[2], {"lib/B.DLL", 20, false}},
       false},
      {"another file of the payload is new there",
       {a, b},
       {payload[0], payload[1], payload[2], {"lib/c.dll", 5, false}},
       false},
  };
  for (const Case& c : cases) {
    FakeTree tree;
    tree.folders = {{"D:\\P\\", {{"lib", 0, true}}}, {"D:\\P\\lib\\", c.inLib}};
    const ExistingTargets found = SurveyTargets("D:\\P", c.entries, tree.Lister());
    EXPECT_EQ(found.writtenInto,
              c.untried ? std::vector<std::string>{} : std::vector<std::string>{"D:\\P\\lib\\"})
        << c.what;
    for (const ExistingFile& file : found.files) {
      EXPECT_EQ(file.untriedFolder, c.untried ? "D:\\P\\lib\\" : "")
          << c.what << ": " << file.target;
    }
  }
}

TEST(SurveyTargets, TheSecondByteOfATwoByteCharacterIsNoLetterNorSeparator) {
  FakeTree tree;
  // 0x81 0x41 and 0x81 0x61 are two different characters; 0x81 0x5C holds
  // no separator.
  tree.folders["D:\\P\\"] = {{"\x81\x61.dll", 1, false}, {"\x81\x5C.dll", 2, false}};
  const ExistingTargets found = SurveyTargets(
      "D:\\P", {{"\x81\x41.dll", 10, false}, {"\x81\x5C.dll", 10, false}}, tree.Lister());
  ASSERT_EQ(found.files.size(), 1u);
  EXPECT_EQ(found.files[0].size, 2u);
}

TEST(SurveyTargets, ATargetNamedTwiceIsOneFile) {
  FakeTree tree;
  tree.folders["D:\\P\\"] = {{"A.txt", 3, false}};
  const ExistingTargets found =
      SurveyTargets("D:\\P", {{"a.txt", 1, false}, {"A.TXT", 2, false}}, tree.Lister());
  ASSERT_EQ(found.files.size(), 1u);
  EXPECT_EQ(found.files[0].target, "D:\\P\\a.txt");
  EXPECT_EQ(found.files[0].size, 3u);
}

// NTFS takes "Σ" and "σ" for one name as it does "A" and "a": the file is
// replaced, so it must be opened for writing first and its room counts.
TEST(SurveyTargets, NamesInAnyCaseOfEveryScript) {
  FakeTree tree;
  tree.folders["D:\\P\\"] = {{"Σ.txt", 3, false}, {"Д", 0, true}, {"癆.txt", 5, false}};
  // Windows lists the folder under either name; the survey asks the payload's.
  tree.folders["D:\\P\\д\\"] = {{"Ａ.ini", 7, false}};
  const ExistingTargets found = SurveyTargets(
      "D:\\P", {File("σ.txt"), Folder("д/"), File("д/ａ.ini"), File("癮.txt")}, tree.Lister());
  const std::vector<std::pair<std::string, uint64_t>> expected = {{"D:\\P\\σ.txt", 3},
                                                                  {"D:\\P\\д\\ａ.ini", 7}};
  std::vector<std::pair<std::string, uint64_t>> files;
  for (const ExistingFile& file : found.files) files.emplace_back(file.target, file.size);
  EXPECT_EQ(files, expected);
  EXPECT_EQ(found.folders, (std::unordered_set<std::string>{"D:\\P\\", "D:\\P\\д\\"}));
}

TEST(NeededSpace, AFolderInAnyCaseOfEveryScriptIsOneFolder) {
  const std::vector<PayloadEntry> entries = {File("Д/a"), File("д/b"), File("中/c"),
                                             File("中\\Σ/d"), File("中/σ/e")};
  // The installation folder, Д, 中 and 中\Σ; a byte each file.
  EXPECT_EQ(InstalledBytesOnDisk(entries, 512), 4 * 512u + 5 * 512u);
}

TEST(NeededSpace, WholeClustersForFilesAndFolders) {
  EXPECT_EQ(BytesOnDisk(0, 4096), 0u);
  EXPECT_EQ(BytesOnDisk(1, 4096), 4096u);
  EXPECT_EQ(BytesOnDisk(4096, 4096), 4096u);
  EXPECT_EQ(BytesOnDisk(4097, 4096), 8192u);
  EXPECT_EQ(BytesOnDisk(4097, 0), 4097u);
  // Three folders besides the installation folder: lib, lib\sub and 配置;
  // "配置\" as a separator implied by a file name, counted once.
  const std::vector<PayloadEntry> entries = {{"x.exe", 5000, false},
                                             {"lib/", 0, true},
                                             {"LIB/sub/b.dll", 1, false},
                                             {"配置\\设置.ini", 0, false},
                                             {"配置/a.ini", 4096, false}};
  EXPECT_EQ(InstalledBytesOnDisk(entries, 4096), (2 + 1 + 0 + 1) * 4096u + 4 * 4096u);
  EXPECT_EQ(InstalledBytesOnDisk(entries, 0), 5000u + 1u + 4096u);
  // A second byte 0x5C separates nothing.
  EXPECT_EQ(InstalledBytesOnDisk({{"\x81\x5C.txt", 1, false}}, 512), 2 * 512u);

  ExistingTargets existing;
  existing.folders = {"D:\\P\\", "D:\\P\\lib\\"};
  existing.files = {{"D:\\P\\x.exe", 5000, {}, {}}, {"D:\\P\\y", 0, {}, {}}};
  EXPECT_EQ(ExistingFolderBytesOnDisk(existing, 4096), 2 * 4096u);
}

VolumeSpace Volume(const std::string& root, uint64_t available) { return {true, root, available}; }

TEST(NeededSpace, VolumesAndExistingFolders) {
  const VolumeSpace unknown;
  const struct Case {
    const char* what;
    uint64_t staging, install, existingFolders;
    VolumeSpace stagingVolume, installVolume;
    std::vector<SpaceShortfall> expected;
  } cases[] = {
      {"one volume: both figures added",
       30,
       100,
       0,
       Volume("C:\\", 120),
       Volume("c:\\", 120),
       {{"c:\\", 130, 120}}},
      {"one volume with room for both", 30, 100, 0, Volume("C:\\", 130), Volume("C:\\", 130), {}},
      {"two volumes, each with room", 30, 100, 0, Volume("C:\\", 30), Volume("D:\\", 100), {}},
      {"two volumes, the installation's short",
       30,
       100,
       0,
       Volume("C:\\", 500),
       Volume("D:\\", 99),
       {{"D:\\", 100, 99}}},
      {"two volumes, both short",
       30,
       100,
       0,
       Volume("C:\\", 29),
       Volume("D:\\", 99),
       {{"D:\\", 100, 99}, {"C:\\", 30, 29}}},
      {"existing folders need no room", 30, 100, 40, Volume("C:\\", 500), Volume("D:\\", 60), {}},
      {"existing folders, still short",
       30,
       100,
       40,
       Volume("C:\\", 500),
       Volume("D:\\", 59),
       {{"D:\\", 60, 59}}},
      {"every folder exists already", 30, 100, 100, Volume("C:\\", 500), Volume("D:\\", 0), {}},
      {"the installation volume's query failed",
       30,
       100,
       0,
       Volume("C:\\", 10),
       unknown,
       {{"C:\\", 30, 10}}},
      {"both queries failed", 30, 100, 0, unknown, unknown, {}},
  };
  for (const Case& c : cases) {
    const std::vector<SpaceShortfall> found = FindSpaceShortfalls(
        c.staging, c.stagingVolume, c.install, c.existingFolders, c.installVolume);
    ASSERT_EQ(found.size(), c.expected.size()) << c.what;
    for (size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].volume, c.expected[i].volume) << c.what;
      EXPECT_EQ(found[i].needed, c.expected[i].needed) << c.what;
      EXPECT_EQ(found[i].available, c.expected[i].available) << c.what;
    }
  }
}

// The files a reinstallation replaces are moved aside on the same volume and
// go only after it completed: the product needs its whole room meanwhile.
TEST(NeededSpace, AReinstallationNeedsRoomForTheWholeProduct) {
  const std::vector<PayloadEntry> entries = {
      {"x.exe", 5000, false}, {"a.ini", 100, false}, {"new.dll", 9000, false}};
  ExistingTargets existing;
  existing.folders = {"D:\\P\\"};
  existing.files = {{"D:\\P\\x.exe", 5000, {}, {}}};
  const uint64_t installBytes = InstalledBytesOnDisk(entries, 4096);
  const uint64_t existingFolders = ExistingFolderBytesOnDisk(existing, 4096);
  // The files' 2 + 1 + 3 clusters; the installation folder exists. Were
  // x.exe's 2 clusters freed, 4 would do.
  const uint64_t product = 6 * 4096;
  const VolumeSpace staging = Volume("C:\\", 1 << 20);
  const struct Case {
    const char* what;
    uint64_t available;
    std::vector<SpaceShortfall> expected;
  } cases[] = {
      {"a byte less than the product, more than the product less the replaced files",
       product - 1,
       {{"D:\\", product, product - 1}}},
      {"exactly the product's room", product, {}},
  };
  for (const Case& c : cases) {
    const std::vector<SpaceShortfall> found = FindSpaceShortfalls(
        30, staging, installBytes, existingFolders, Volume("D:\\", c.available));
    ASSERT_EQ(found.size(), c.expected.size()) << c.what;
    for (size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].volume, c.expected[i].volume) << c.what;
      EXPECT_EQ(found[i].needed, c.expected[i].needed) << c.what;
      EXPECT_EQ(found[i].available, c.expected[i].available) << c.what;
    }
  }
}

TEST(NeededSpace, TheBoxRoundsNeededUpAndAvailableDown) {
  const std::string text = SpaceShortfallText({{"E:\\", 1048577, 2097151}});
  EXPECT_NE(text.find("E:\\ 需要 2 MB，可用 1 MB"), std::string::npos) << text;
  EXPECT_NE(text.find("是否仍要安装？"), std::string::npos);
  EXPECT_EQ(DecimalText(0), "0");
  EXPECT_EQ(DecimalText(18446744073709551615ull), "18446744073709551615");
}

TEST(ExtractionFailureText, NamesTheCauseAndTheFile) {
  const std::string target = "D:\\BrivonaJuniper\\BrivonaJuniper.exe";
  EXPECT_NE(ExtractionFailureText(FileFailure::kInUse, target).find("正被其他程序使用"),
            std::string::npos);
  EXPECT_NE(ExtractionFailureText(FileFailure::kInUse, target).find(target), std::string::npos);
  EXPECT_NE(ExtractionFailureText(FileFailure::kAccessDenied, target).find(target),
            std::string::npos);
  EXPECT_NE(ExtractionFailureText(FileFailure::kDiskFull, target).find("磁盘空间不足"),
            std::string::npos);
  // Without a known cause, the advice of old: close the program and the
  // virus scanner.
  EXPECT_EQ(ExtractionFailureText(FileFailure::kOther, target),
            "解压失败！安装没有完成。\r\n请关闭正在运行的本软件和杀毒软件，再点击安装重试。");
}

// Every line of text, CR LF between lines.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

TEST(WrapPath, BreaksAfterBackslashesWithinTheColumns) {
  const std::string a20(20, 'a');
  const std::string b30(30, 'b');
  const struct Case {
    const char* what;
    std::string path;
    size_t columns;
    std::vector<std::string> lines;
  } cases[] = {
      {"a short path stays whole", "D:\\a\\b.exe", 60, {"D:\\a\\b.exe"}},
      {"exactly the columns stay whole",
       "D:\\" + std::string(57, 'x'),
       60,
       {"D:\\" + std::string(57, 'x')}},
      {"after the last backslash that fits",
       "D:\\" + a20 + "\\" + b30 + "\\" + a20 + ".exe",
       60,
       {"D:\\" + a20 + "\\" + b30 + "\\", a20 + ".exe"}},
      {"a trailing backslash fits on its line",
       "D:\\" + std::string(56, 'x') + "\\",
       60,
       {"D:\\" + std::string(56, 'x') + "\\"}},
      {"a name longer than a line is cut",
       "D:\\" + std::string(70, 'x'),
       60,
       {"D:\\", std::string(60, 'x'), std::string(10, 'x')}},
      // Two-byte characters take two columns and are never split: "x" and
      // four of them are 9 bytes, one too many for 8.
      {"two-byte characters stay whole", "x软软软软", 8, {"x软软软", "软"}},
      // 0x81 0x5C is one character, not a backslash to break after.
      {"a second byte 0x5C is no backslash",
       "a\x81\x5C"
       "bcd",
       4,
       {"a\x81\x5C"
        "b",
        "cd"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LinesOf(WrapPath(c.path, c.columns)), c.lines) << c.what;
  }
}

TEST(BoxTexts, PathsAreWrappedAndHeldFilesCounted) {
  const std::string deep =
      "D:\\" + std::string(50, 'd') + "\\" + std::string(50, 'e') + "\\BrivonaJuniper";
  for (const std::string& text :
       {FolderTooDeepText(deep), FolderNotWritableText(deep),
        ExtractionFailureText(FileFailure::kInUse, deep + "\\x.exe"),
        ExtractionFailureText(FileFailure::kAccessDenied, deep + "\\x.exe"),
        FilesInUseText({deep + "\\x.exe"}), ClashText({deep + "\\x.exe"}),
        NotChangeableText({deep + "\\x.exe"}),
        ExtractionFailureText(FileFailure::kOther, "", {deep + "\\x.exe"}, deep + "\\~bk")}) {
    EXPECT_NE(text.find(WrapPath(deep)), std::string::npos) << text;
    for (const std::string& line : LinesOf(text)) {
      // The texts' own lines are short; a path line at most kPathColumns.
      EXPECT_LE(line.size(), 70u) << line;
    }
  }
  std::vector<std::string> held;
  for (char c = 'a'; c < 'a' + 7; ++c) held.push_back(std::string("D:\\P\\") + c + ".dll");
  const std::string text = FilesInUseText(held);
  EXPECT_NE(text.find("D:\\P\\e.dll\r\n……另有 2 个文件\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("f.dll"), std::string::npos);
  EXPECT_EQ(FilesInUseText({held[0]}).find("另有"), std::string::npos);
  EXPECT_NE(ClashText(held).find("D:\\P\\e.dll\r\n……另有 2 处\r\n"), std::string::npos);
  EXPECT_NE(NotChangeableText(held).find("D:\\P\\e.dll\r\n……另有 2 处\r\n"), std::string::npos);
}

// After a failure the box says what became of the folder: as it was, or
// which files are kept where.
TEST(BoxTexts, TheFolderAfterAFailure) {
  const std::string cause = ExtractionFailureText(FileFailure::kDiskFull, "D:\\P\\a.dll");
  const std::string restored =
      ExtractionFailureText(FileFailure::kDiskFull, "D:\\P\\a.dll", {}, "D:\\P\\~bk");
  EXPECT_EQ(restored, cause + "\r\n\r\n安装目录已恢复原样，本次安装没有改动任何文件。");
  std::vector<std::string> kept;
  for (char c = 'a'; c < 'a' + 6; ++c) kept.push_back(std::string("D:\\P\\") + c + ".dll");
  const std::string text = ExtractionFailureText(FileFailure::kOther, "", kept, "D:\\P\\~bk");
  EXPECT_NE(text.find("未能放回原处：\r\nD:\\P\\a.dll\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("……另有 1 个文件\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\nD:\\P\\~bk\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("恢复原样"), std::string::npos);
}

TEST(PayloadFacts, ReadWithTheEnginesReader) {
  std::vector<EntrySpec> entries(3);
  entries[0].name = "BrivonaJuniper.exe";
  entries[0].data = std::string(5000, 'x');
  entries[1].name = "配置/";
  entries[1].externalAttributes = zip_fixtures::kDosAttributesDirectory;
  entries[1].method = 0;
  entries[2].name = "配置/设置.ini";
  entries[2].data = "a=1";
  const std::string archive = BuildZip(entries).bytes;
  const PayloadFacts facts =
      ReadPayloadFacts(reinterpret_cast<const unsigned char*>(archive.data()), archive.size());
  ASSERT_TRUE(facts.read);
  ASSERT_EQ(facts.entries.size(), 3u);
  EXPECT_EQ(facts.entries[1].name, "配置/");
  EXPECT_TRUE(facts.entries[1].isFolder);
  EXPECT_EQ(facts.entries[2].size, 3u);
  EXPECT_EQ(facts.totalSize, 5003u);
  EXPECT_EQ(facts.archiveSize, archive.size());

  const std::string damaged = archive.substr(0, archive.size() / 2);
  EXPECT_FALSE(
      ReadPayloadFacts(reinterpret_cast<const unsigned char*>(damaged.data()), damaged.size())
          .read);
}

TEST(PayloadChecksum, AnyChangedOrMissingByteIsFound) {
  std::string payload(300000, '\0');
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7 + i / 251);
  const auto bytes = [](const std::string& text) {
    return reinterpret_cast<const unsigned char*>(text.data());
  };
  // As the build records it: zlib's CRC-32, least significant byte first.
  const uLong crc = crc32(0, bytes(payload), static_cast<uInt>(payload.size()));
  const unsigned char sum[4] = {
      static_cast<unsigned char>(crc), static_cast<unsigned char>(crc >> 8),
      static_cast<unsigned char>(crc >> 16), static_cast<unsigned char>(crc >> 24)};
  EXPECT_TRUE(MatchesChecksum(bytes(payload), payload.size(), sum, 4));
  std::string changed = payload;
  changed[123457] ^= 0x10;
  EXPECT_FALSE(MatchesChecksum(bytes(changed), changed.size(), sum, 4));
  EXPECT_FALSE(MatchesChecksum(bytes(payload), payload.size() - 1000, sum, 4));
  EXPECT_FALSE(MatchesChecksum(bytes(payload), payload.size(), sum, 3));
  EXPECT_FALSE(MatchesChecksum(bytes(payload), payload.size(), nullptr, 0));
}

TEST(ParentFolder, StepsOverTwoByteCharacters) {
  EXPECT_EQ(ParentFolder("D:\\a\\b"), "D:\\a\\");
  EXPECT_EQ(ParentFolder("D:\\a\\b\\"), "D:\\a\\");
  EXPECT_EQ(ParentFolder("D:\\a"), "D:\\");
  EXPECT_EQ(ParentFolder("D:\\"), "");
  EXPECT_EQ(ParentFolder("D:"), "");
  EXPECT_EQ(ParentFolder("D:\\\x81\x5C"), "D:\\");
}

}  // namespace
