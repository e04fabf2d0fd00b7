#include "platform/win32/dll_search.h"

#include <cstring>

namespace {

// Which of the two restrictions is in force; set once, before any other code
// of the program runs, and read afterwards.
bool gDefaultDirectoriesSet = false;
bool gDllDirectoryEmptied = false;

// Libraries that Windows' own libraries load by name while the installer
// runs: for the window's controls, theme and composition, the folder
// dialog, the pictures and the shortcut. Where the program's folder stays in
// the search, a later load by name finds each among the loaded modules
// before any folder is searched. They stay loaded for the life of the
// process.
const char* const kPreloadedLibraries[] = {
    "comctl32.dll", "uxtheme.dll",   "dwmapi.dll",  "version.dll",
    "propsys.dll",  "cryptbase.dll", "profapi.dll", "windowscodecs.dll",
};

using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);

}  // namespace

void RestrictDllSearchToSystemFolder() {
  // kernel32 is a KnownDLL and already mapped: no search takes place here.
  HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
  auto setDefaultDllDirectories =
      kernel32 ? reinterpret_cast<SetDefaultDllDirectoriesFn>(
                     reinterpret_cast<void*>(GetProcAddress(kernel32, "SetDefaultDllDirectories")))
               : nullptr;
  if (setDefaultDllDirectories && setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    gDefaultDirectoriesSet = true;
    return;
  }
  gDllDirectoryEmptied = SetDllDirectoryA("") != 0;
}

void PreloadSystemLibraries() {
  if (gDefaultDirectoriesSet) return;
  // The standard order still begins with the program's own folder. Nothing
  // has been loaded from there yet: the program's imports name only
  // KnownDLLs.
  for (const char* name : kPreloadedLibraries) LoadSystemLibrary(name);
}

HMODULE LoadSystemLibrary(const char* name) {
  char path[MAX_PATH];
  UINT folderLength = GetSystemDirectoryA(path, MAX_PATH);
  size_t nameLength = std::strlen(name);
  if (folderLength == 0 || folderLength + 1 + nameLength >= MAX_PATH) return nullptr;
  path[folderLength] = '\\';
  std::memcpy(path + folderLength + 1, name, nameLength + 1);
  // With the default directories set, the library's own imports are looked
  // for in the system folder alone. Without them, the altered search order
  // looks first in the folder of the library named, the system folder,
  // instead of the program's folder.
  return LoadLibraryExA(path, nullptr, gDefaultDirectoriesSet ? 0 : LOAD_WITH_ALTERED_SEARCH_PATH);
}

StandardDllSearchScope::StandardDllSearchScope() {
  if (gDllDirectoryEmptied) lifted_ = SetDllDirectoryA(nullptr) != 0;
}

StandardDllSearchScope::~StandardDllSearchScope() {
  if (lifted_) SetDllDirectoryA("");
}
