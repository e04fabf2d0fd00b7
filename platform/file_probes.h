// Questions the install click asks of existing files and folders before
// anything is written. Windows only.
#pragma once

#include <string>

// Whether another program holds the existing file at path so that it cannot
// be replaced now: open without sharing write access, or mapped as a running
// program's image. The file is opened for writing, sharing everything, and
// closed again unwritten; a file that cannot be opened for another reason
// (read-only, missing) is not held.
bool HeldByAnotherProgram(const std::string& path);

// Whether Windows refuses this program a new file in folder (an existing
// folder, ending in a backslash): no permission, or a write-protected or
// read-only volume. The probe is a hidden file that its own close removes,
// so nothing stays behind even if the program is ended in between. Any
// other failure is no refusal: the installation finds and reports it.
bool WritingRefused(const std::string& folder);
