// Where the installer's process looks for DLLs: the system folder, not the
// current folder nor the program's own. A copy of the marker library under a
// name that no system library has, planted in both folders, is found by a
// plain load by name before the restriction and by nothing after it.
//
// The restriction cannot be undone, so the tests below run in the order they
// are written, and each checks first that the search is as it expects.
#include "platform/win32/dll_search.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/windows/extract_support/win_temp_folder.h"

namespace {

using zip_fixtures::TempFolder;

constexpr char kPlantedName[] = "planted_probe.dll";

std::string ProgramFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  *std::strrchr(path, '\\') = '\0';
  return path;
}

// The library that only marks its loading, built beside the test programs.
std::string MarkerLibrary() { return ProgramFolder() + "\\e2e_marker.dll"; }

bool LoadsByName(const char* name) {
  HMODULE module = LoadLibraryA(name);
  if (module) FreeLibrary(module);
  return module != nullptr;
}

// The marker copied under the planted name into the program's folder and
// into a temporary folder that becomes the current folder; all of it goes
// when the test ends.
class PlantedLibraries {
 public:
  PlantedLibraries() {
    GetCurrentDirectoryA(MAX_PATH, previous_);
    inProgramFolder_ = ProgramFolder() + "\\" + kPlantedName;
    planted_ = CopyFileA(MarkerLibrary().c_str(), inProgramFolder_.c_str(), FALSE) &&
               CopyFileA(MarkerLibrary().c_str(), (current_ / kPlantedName).c_str(), FALSE) &&
               SetCurrentDirectoryA(current_.path().c_str());
  }
  ~PlantedLibraries() {
    SetCurrentDirectoryA(previous_);
    DeleteFileA(inProgramFolder_.c_str());
    DeleteFileA((inProgramFolder_ + ".loaded").c_str());
  }
  bool planted() const { return planted_; }
  // Only the copy in the program's folder, the first place of the standard
  // search.
  void RemoveFromCurrentFolder() { DeleteFileA((current_ / kPlantedName).c_str()); }

 private:
  TempFolder current_;
  std::string inProgramFolder_;
  char previous_[MAX_PATH] = {};
  bool planted_ = false;
};

TEST(DllSearchTest, SystemLibrariesAreLoadedFromTheSystemFolderOnly) {
  PlantedLibraries planted;
  ASSERT_TRUE(planted.planted());
  ASSERT_TRUE(LoadsByName(kPlantedName)) << "the standard search finds the planted copies";

  HMODULE fromProgramFolder = LoadSystemLibrary(kPlantedName);
  EXPECT_EQ(fromProgramFolder, nullptr);
  // Let go, so that the next test can plant its copies again.
  if (fromProgramFolder) FreeLibrary(fromProgramFolder);
  HMODULE comctl32 = LoadSystemLibrary("comctl32.dll");
  EXPECT_NE(comctl32, nullptr);
  if (comctl32) FreeLibrary(comctl32);
}

TEST(DllSearchTest, AfterTheRestrictionNeitherTheCurrentNorTheProgramFolderIsSearched) {
  PlantedLibraries planted;
  ASSERT_TRUE(planted.planted());
  ASSERT_TRUE(LoadsByName(kPlantedName)) << "the standard search finds the planted copies";

  RestrictDllSearchToSystemFolder();
  EXPECT_FALSE(LoadsByName(kPlantedName));
  planted.RemoveFromCurrentFolder();
  EXPECT_FALSE(LoadsByName(kPlantedName)) << "loaded from the program's folder";
  // The search is the system folder's, not none at all.
  EXPECT_TRUE(LoadsByName("comctl32.dll"));
}

}  // namespace
