// Questions the install click asks of existing files and folders before
// anything is written, and the extraction asks before it changes anything.
#pragma once

#include <string>

#include "platform/file_failure.h"

// Whether Windows lets this program create a new file in folder (an
// existing folder, ending in a backslash): kNone when it does, else why not.
// The probe is a hidden file that its own close removes, so nothing stays
// behind even if the program is ended in between.
FileFailure TryNewFile(const std::string& folder);
