// Where the installer's process looks for DLLs: the system folder, not the
// current folder, also while the product is being started.
#include "platform/win32/dll_search.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/windows/extract_support/win_temp_folder.h"

namespace {

using zip_fixtures::TempFolder;

// The library that only marks its loading, built beside the test programs.
std::string MarkerLibrary() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  *std::strrchr(path, '\\') = '\0';
  return std::string(path) + "\\e2e_marker.dll";
}

bool LoadsByName(const char* name) {
  HMODULE module = LoadLibraryA(name);
  if (module) FreeLibrary(module);
  return module != nullptr;
}

// The restriction as the installer makes it at start-up. It cannot be undone,
// so the rest of this test program runs with it, as the installer does.
// (The other branch, SetDllDirectoryA("") where kernel32 lacks
// SetDefaultDllDirectories, cannot be shown under Wine, which treats an empty
// DLL directory as none and keeps searching the current folder.)
TEST(DllSearchTest, TheCurrentFolderIsNotSearchedNorWhileTheProductStarts) {
  TempFolder folder;
  ASSERT_TRUE(CopyFileA(MarkerLibrary().c_str(), (folder / "planted_probe.dll").c_str(), FALSE));
  char previous[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, previous);
  ASSERT_TRUE(SetCurrentDirectoryA(folder.path().c_str()));

  EXPECT_TRUE(LoadsByName("planted_probe.dll")) << "the standard order searches the current folder";
  RestrictDllSearchToSystemFolder();
  EXPECT_FALSE(LoadsByName("planted_probe.dll"));
  {
    // Nothing to lift: the default directories are not passed on to a
    // started program.
    StandardDllSearchScope standardSearch;
    EXPECT_FALSE(LoadsByName("planted_probe.dll"));
  }
  EXPECT_NE(LoadSystemLibrary("comctl32.dll"), nullptr);

  SetCurrentDirectoryA(previous);
}

TEST(DllSearchTest, SystemLibrariesComeFromTheSystemFolder) {
  char system[MAX_PATH] = {};
  GetSystemDirectoryA(system, MAX_PATH);
  HMODULE module = LoadSystemLibrary("comctl32.dll");
  ASSERT_NE(module, nullptr);
  char path[MAX_PATH] = {};
  GetModuleFileNameA(module, path, MAX_PATH);
  EXPECT_EQ(0, lstrcmpiA((std::string(system) + "\\comctl32.dll").c_str(), path));
  FreeLibrary(module);
  EXPECT_EQ(LoadSystemLibrary("no-such-library.dll"), nullptr);
}

}  // namespace
