// Files: the file-system operations the reader, the engine and the staging
// step need. Implemented by platform/win32/files.cpp (Windows) and
// platform/host/files.cpp (Linux). Paths are code-page-936 byte strings.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_failure.h"
#include "platform/piece_writer.h"

// True when a file or a folder exists at path.
bool PathExists(const std::string& path);

// CreateDirectoryA(path, no security attributes).
bool CreateFolder(const std::string& path);

// SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL); false when nothing is at
// path (or its attributes cannot be changed).
bool SetNormalAttributes(const std::string& path);

// MoveFileExA(from, to, 0): the file or folder at from takes the name to,
// on the same volume (a rename: nothing is copied), never over an existing
// one. Its attributes and times go with it.
bool MoveToName(const std::string& from, const std::string& to);

// MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING): the same, but a file at
// to is replaced, one rename instead of a deletion and a rename; Windows
// refuses to replace a read-only file, or one another program holds.
bool MoveOverName(const std::string& from, const std::string& to);

// SetFileAttributesA(path, FILE_ATTRIBUTE_HIDDEN); Linux has no such mark.
bool SetHiddenAttribute(const std::string& path);

// RemoveDirectoryA(path): only an empty folder goes.
bool RemoveEmptyFolder(const std::string& path);

// What a write does with a file already at its path: kReplace empties it
// (CREATE_ALWAYS), kCreateNew leaves it as it is and fails (CREATE_NEW).
enum class WriteMode { kReplace, kCreateNew };

// Creates the file as mode says (GENERIC_WRITE, no sharing,
// FILE_ATTRIBUTE_NORMAL, inheritable handle), writes all bytes in one write
// and closes it. An empty path gives false without touching the disk. A
// failure part-way deletes the partly written file again: what was there
// before, if anything, was already emptied when the file was opened.
bool WriteFileBytes(const std::string& path, const void* bytes, size_t size, WriteMode mode);

// The same in writes of at most pieceSize bytes, asking stop before each:
// a stop deletes the file as a failure does, and gives kStopped.
WriteOutcome WriteFileInPieces(const std::string& path, const void* bytes, size_t size,
                               WriteMode mode, size_t pieceSize, const std::function<bool()>& stop);

// DeleteFileA(path).
bool DeleteFilePath(const std::string& path);

// Whether what is at path is itself a reparse point that leads elsewhere:
// a symbolic link, a junction or a mount point, whose contents lie
// elsewhere, maybe on another volume (GetFileAttributesA's
// FILE_ATTRIBUTE_REPARSE_POINT with a tag that LeadsElsewhere; a sync
// client's folder is a plain folder; elsewhere a symbolic link). False when
// nothing is there.
bool IsReparsePoint(const std::string& path);

// The names in folder (ending in a backslash), "." and ".." left out, with
// whether each is a folder; false when no folder is there.
struct FolderName {
  std::string name;
  bool isFolder = false;
};
bool ListFolderNames(const std::string& folder, std::vector<FolderName>& names);

// path with its last level spelled as its folder spells it (FindFirstFileA:
// Windows finds a name in any letter case); path itself when nothing is
// there.
std::string SpelledOnDisk(const std::string& path);

// Deletes the file at path whatever its attributes: a read-only file, which
// DeleteFileA refuses, loses its attributes first.
bool DeleteAnyFile(const std::string& path);
