// A replaced file is moved aside and put back through the handle that opened
// it, on a local drive and on a network share alike.
#include "platform/replaced_file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/file_failure.h"
#include "tests/windows/extract_support/win_temp_folder.h"

namespace {

using zip_fixtures::ReadBytes;
using zip_fixtures::TempFolder;
using zip_fixtures::WriteBytes;

// Bytes no conversion leaves alone: line ends, a zero byte, high bytes.
const std::string kBytes = std::string("MZ\r\n\0\x81\x5C\xFE\xFF", 9) + std::string(70000, 'x');

void MovesAsideAndBack(const TempFolder& folder) {
  ASSERT_NE(GetFileAttributesA(folder.path().c_str()), INVALID_FILE_ATTRIBUTES) << folder.path();
  const std::string target = folder / "组件.dll";
  const std::string backups = folder / "~bk";
  const std::string backup = backups + "\\0";
  ASSERT_TRUE(WriteBytes(target, kBytes));
  ASSERT_TRUE(CreateDirectoryA(backups.c_str(), nullptr));

  ReplacedFile file;
  ASSERT_EQ(file.Open(target), FileFailure::kNone);
  ASSERT_TRUE(file.MoveTo(backup)) << "error " << GetLastError() << " moving to " << backup;
  EXPECT_EQ(GetFileAttributesA(target.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesA(backup.c_str()), INVALID_FILE_ATTRIBUTES);

  // The file the extraction wrote in its place, which the undo replaces.
  ASSERT_TRUE(WriteBytes(target, "new"));
  ASSERT_TRUE(file.MoveOver(target)) << "error " << GetLastError() << " moving over " << target;
  file.Close();
  EXPECT_TRUE(ReadBytes(target) == kBytes);
  EXPECT_EQ(GetFileAttributesA(backup.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(ReplacedFile, MovesAsideAndBackOnALocalDrive) { MovesAsideAndBack(TempFolder()); }

// The share, "\\server\share\", comes from the environment: under Wine
// a prefix's mapping of network paths lets any server be made as a folder,
// so the tests that need none run in a prefix without it.
TEST(ReplacedFile, MovesAsideAndBackOnANetworkShare) {
  const char* share = getenv("REPLACED_FILE_SHARE");
  if (share == nullptr) GTEST_SKIP() << "no share given in REPLACED_FILE_SHARE";
  ASSERT_NE(GetFileAttributesA(share), INVALID_FILE_ATTRIBUTES) << "no share at " << share;
  MovesAsideAndBack(TempFolder(share));
}

}  // namespace
