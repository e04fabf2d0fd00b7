// Questions the install click asks of existing files and folders before
// anything is written. Windows only.
#pragma once

#include <string>

#include "platform/file_failure.h"

// Whether another program holds the existing file at path so that the
// extraction could not replace it now. The file is opened exactly as the
// extraction's writer opens it (for writing, sharing nothing), kept as it
// is, and closed unwritten: a program that holds it open in any way, even
// one that shares writing, or maps it as a running program's image, holds
// it. A read-only file, whose attributes the writer resets first, is opened
// for reading instead, which meets the same sharing rules. A file that
// cannot be opened for another reason (missing, no permission) is not held.
bool HeldByAnotherProgram(const std::string& path);

// Whether Windows lets this program create a new file in folder (an
// existing folder, ending in a backslash): kNone when it does, else why not.
// The probe is a hidden file that its own close removes, so nothing stays
// behind even if the program is ended in between.
FileFailure TryNewFile(const std::string& folder);
