#include "app/staging.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace {

const char kTemp[] = "C:\\temp\\\\tool.zip";
const char kDrive[] = "D:\\tool.zip";

// A disk as the writes see it: files by path, places that refuse any new
// file, and places where the write is stopped part-way (which, as a
// failure, leaves no file). A write creates or replaces as its mode says.
struct FakeDisk {
  std::map<Text, Text> files;
  std::set<Text> refusing;
  std::vector<Text> attempts;
  std::set<Text> stopping;
  WritePayload Writer() {
    return [this](const Text& path, WriteMode mode) {
      attempts.push_back(path);
      if (refusing.count(path) != 0) return WriteOutcome::kFailed;
      if (mode == WriteMode::kCreateNew && files.count(path) != 0) return WriteOutcome::kFailed;
      if (stopping.count(path) != 0) {
        files.erase(path);
        return WriteOutcome::kStopped;
      }
      files[path] = "payload";
      return WriteOutcome::kWritten;
    };
  }
};

TEST(StagePayload, TemporaryFolderFirstThenANewFileAtTheDriveRoot) {
  struct Case {
    const char* what;
    std::map<Text, Text> before;
    std::set<Text> refusing;
    Text expected;
    std::vector<Text> attempts;
    std::map<Text, Text> after;
    std::set<Text> stopping = {};
    bool stopped = false;
  } cases[] = {
      {"the temporary folder takes it", {}, {}, kTemp, {kTemp}, {{kTemp, "payload"}}},
      {"the installer's own file there is replaced",
       {{kTemp, "old"}},
       {},
       kTemp,
       {kTemp},
       {{kTemp, "payload"}}},
      {"a user's file at the drive root is not looked at",
       {{kDrive, "user's"}},
       {},
       kTemp,
       {kTemp},
       {{kTemp, "payload"}, {kDrive, "user's"}}},
      {"the temporary folder refuses: the drive root",
       {},
       {kTemp},
       kDrive,
       {kTemp, kDrive},
       {{kDrive, "payload"}}},
      {"the temporary folder refuses and the user's file stays",
       {{kDrive, "user's"}},
       {kTemp},
       "",
       {kTemp, kDrive},
       {{kDrive, "user's"}}},
      {"both refuse", {}, {kTemp, kDrive}, "", {kTemp, kDrive}, {}},
      {"stopped in the temporary folder: the drive root is not tried",
       {{kTemp, "old"}},
       {},
       "",
       {kTemp},
       {},
       {kTemp},
       true},
      {"stopped at the drive root", {}, {kTemp}, "", {kTemp, kDrive}, {}, {kDrive}, true},
  };
  for (const Case& c : cases) {
    FakeDisk disk{c.before, c.refusing, {}, c.stopping};
    bool stopped = !c.stopped;
    EXPECT_EQ(StagePayload("C:\\temp\\", "D:\\Brivona软件\\BrivonaJuniper", disk.Writer(), stopped),
              c.expected)
        << c.what;
    EXPECT_EQ(stopped, c.stopped) << c.what;
    EXPECT_EQ(disk.attempts, c.attempts) << c.what;
    EXPECT_EQ(disk.files, c.after) << c.what;
  }
}

TEST(StagingPaths, Forms) {
  EXPECT_EQ(TempStagingPath(""), "\\tool.zip");  // no temporary folder: the current drive's root
  EXPECT_EQ(DriveStagingPath("C:\\Brivona软件\\BrivonaJuniper"), "C:\\tool.zip");
  EXPECT_EQ(DriveStagingPath("E:\\My Apps\\BrivonaJuniper"), "E:\\tool.zip");
  EXPECT_EQ(DriveStagingPath(""), ":\\tool.zip");
  // Only the first byte of a two-byte character is taken.
  EXPECT_EQ(DriveStagingPath("软件"), "\xC8:\\tool.zip");
}

}  // namespace
