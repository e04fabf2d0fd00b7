// Making a written file normal on Linux: the owner's write permission is
// added to the permissions the file has, whether this open created it (and
// knows them) or found it there.
#include "platform/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/host/zip_fixtures/temp_folder.h"

namespace {

using namespace zip_fixtures;

constexpr uint32_t kReadOnly = 0x01;
constexpr uint32_t kArchive = 0x20;

mode_t CurrentMask() {
  const mode_t mask = umask(022);
  umask(mask);
  return mask;
}

mode_t PermissionsOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

TEST(OutputFileNormal, AddsTheOwnersWriteToWhatTheFileHas) {
  const TempFolder folder;
  const mode_t mask = CurrentMask();
  struct Case {
    const char* name;
    uint32_t attributes;
    bool replaces;       // a file of mode 0400 is there, Create replaces it
    mode_t permissions;  // expected once normal
  };
  const Case cases[] = {
      {"new-read-only", kReadOnly, false, static_cast<mode_t>((0444 & ~mask) | 0200)},
      {"new-normal", kArchive, false, static_cast<mode_t>((0666 & ~mask) | 0200)},
      {"replaced", kReadOnly, true, 0600},
  };
  for (const Case& c : cases) {
    const std::string path = folder.path() + "/" + c.name;
    OutputFile file;
    if (c.replaces) {
      if (geteuid() != 0) continue;  // only root may open a file without write permission
      {
        OutputFile first;
        ASSERT_TRUE(first.Create(WindowsPath(path), kArchive));
      }
      ASSERT_EQ(chmod(path.c_str(), 0400), 0);
      ASSERT_TRUE(file.Create(WindowsPath(path), c.attributes)) << c.name;
    } else {
      bool exists = true;
      ASSERT_TRUE(file.CreateNew(WindowsPath(path), c.attributes, exists)) << c.name;
    }
    ASSERT_TRUE(file.Write("x", 1));
    EXPECT_TRUE(file.SetTimesAndNormal(0, 0, 0)) << c.name;
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(PermissionsOf(path), c.permissions) << c.name;
  }
}

}  // namespace
