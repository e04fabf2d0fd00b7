// Where the installer's process looks for DLLs: in the system folder only.
// An installer is started from a folder where other downloads land, and
// Windows looks in a program's own folder (and its current folder) for every
// DLL that is not one of its KnownDLLs; a file named like one there would run
// its code inside the installer.
#pragma once

#include <windows.h>

// Restricts the DLL search of the process to the system folder; the first
// thing the installer does, from a TLS callback, so it loads nothing. With
// SetDefaultDllDirectories (kernel32 of Windows 8 on, and of Windows 7 with
// update KB2533623; looked up by name) the system folder is the only place
// searched; without it, SetDllDirectoryA("") takes the current folder out of
// the search, and the program's own folder stays in it.
void RestrictDllSearchToSystemFolder();

// Where the program's own folder is still searched (the second case above),
// loads the libraries that Windows' own code later loads by name from the
// system folder, so that those later loads find them already loaded; does
// nothing where the search is the system folder alone. Called first thing
// in the program's entry point, before any window, COM or shell call, and
// outside the loader lock.
void PreloadSystemLibraries();

// Loads a library of the system folder by its full path; the libraries it
// needs in turn are looked for in the system folder first.
HMODULE LoadSystemLibrary(const char* name);

// For the life of the scope, the process's search order is the standard one
// wherever a program it starts would inherit the change (SetDllDirectory's
// setting is passed on to child processes; the default directories are
// not), so that the started program searches as it would on its own.
class StandardDllSearchScope {
 public:
  StandardDllSearchScope();
  ~StandardDllSearchScope();
  StandardDllSearchScope(const StandardDllSearchScope&) = delete;
  StandardDllSearchScope& operator=(const StandardDllSearchScope&) = delete;

 private:
  bool lifted_ = false;
};
