// Whether the installation may write where it will: tried as the extraction
// begins, over a file system whose folders take files, folders, both or
// neither, as Windows' access rules decide.
#include "app/writing_probe.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

struct Rights {
  bool files;
  bool folders;
};

// Folders (ending in a backslash) and what each lets this program make in
// it; a folder made here gives its maker every right, as on Windows.
struct FakeDisk {
  std::map<std::string, Rights> folders;
  std::vector<std::string> made;
  int filesLeft = 0;

  WritingOps Ops() {
    WritingOps ops;
    ops.exists = [this](const std::string& path) { return folders.count(path) != 0; };
    ops.makeFolder = [this](const std::string& folder) {
      const auto parent = folders.find(Parent(folder));
      if (parent == folders.end()) return FileFailure::kOther;  // the path is not there
      if (!parent->second.folders) return FileFailure::kAccessDenied;
      made.push_back(folder);
      folders[folder] = Rights{true, true};
      return FileFailure::kNone;
    };
    ops.tryFile = [this](const std::string& folder) {
      const auto found = folders.find(folder);
      if (found == folders.end()) return FileFailure::kOther;
      return found->second.files ? FileFailure::kNone : FileFailure::kAccessDenied;
    };
    ops.removeFolder = [this](const std::string& folder) { folders.erase(folder); };
    return ops;
  }

  static std::string Parent(const std::string& folder) {
    const size_t cut = folder.rfind('\\', folder.size() - 2);
    return folder.substr(0, cut + 1);
  }
};

const char kInstall[] = "C:\\Brivona软件\\BrivonaJuniper";
const char kRoot[] = "C:\\";
const char kBrand[] = "C:\\Brivona软件\\";
const char kFolder[] = "C:\\Brivona软件\\BrivonaJuniper\\";

TEST(ProbeWriting, AsTheExtractionWouldBegin) {
  struct Shape {
    const char* what;
    std::vector<std::string> existing;  // the last is the nearest existing level
    const char* firstMissing;           // made and removed again; "" for none
  };
  const Shape shapes[] = {
      {"the folder exists", {kRoot, kBrand, kFolder}, ""},
      {"one level missing", {kRoot, kBrand}, kFolder},
      {"several levels missing", {kRoot}, kBrand},
  };
  struct Policy {
    const char* what;
    Rights nearest;
  };
  const Policy policies[] = {
      {"files refused, folders allowed", {false, true}},
      {"both refused", {false, false}},
      {"both allowed", {true, true}},
  };
  for (const Shape& shape : shapes) {
    for (const Policy& policy : policies) {
      SCOPED_TRACE(std::string(shape.what) + ", " + policy.what);
      FakeDisk disk;
      for (const std::string& folder : shape.existing) disk.folders[folder] = Rights{true, true};
      const std::string nearest = shape.existing.back();
      disk.folders[nearest] = policy.nearest;
      const auto before = disk.folders.size();

      const WritingVerdict verdict = ProbeWriting(kInstall, disk.Ops());

      const bool exists = *shape.firstMissing == '\0';
      // Files go into the installation folder; a missing one is made, by
      // whoever may make folders where it goes.
      const bool refused = exists ? !policy.nearest.files : !policy.nearest.folders;
      EXPECT_EQ(verdict.refused, refused);
      if (refused) {
        EXPECT_EQ(verdict.folder, nearest);
      }
      // At most the first missing level was made, and it is gone again.
      const bool mayMake = !exists && policy.nearest.folders;
      EXPECT_EQ(disk.made, mayMake ? std::vector<std::string>{shape.firstMissing}
                                   : std::vector<std::string>{});
      EXPECT_EQ(disk.folders.size(), before);
    }
  }
}

TEST(ProbeWriting, OnlyARefusalOfAccessCounts) {
  // A folder made that then takes no file is named itself.
  FakeDisk locked;
  locked.folders[kRoot] = Rights{false, true};
  WritingOps ops = locked.Ops();
  ops.tryFile = [](const std::string&) { return FileFailure::kAccessDenied; };
  const WritingVerdict lockedVerdict = ProbeWriting(kInstall, ops);
  EXPECT_TRUE(lockedVerdict.refused);
  EXPECT_EQ(lockedVerdict.folder, kBrand);
  EXPECT_EQ(locked.folders.size(), 1u);

  // Other failures (the disk full, a path through a file) are left to the
  // installation, which meets them and says so.
  FakeDisk full;
  full.folders[kRoot] = Rights{true, true};
  WritingOps fullOps = full.Ops();
  fullOps.makeFolder = [](const std::string&) { return FileFailure::kDiskFull; };
  EXPECT_FALSE(ProbeWriting(kInstall, fullOps).refused);

  // No level exists at all (a drive that is not there).
  FakeDisk none;
  EXPECT_FALSE(ProbeWriting("Q:\\x", none.Ops()).refused);
  EXPECT_TRUE(none.made.empty());
}

}  // namespace
