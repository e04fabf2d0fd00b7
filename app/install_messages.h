// The texts of the boxes that stop or question an installation, built from
// what the checks and the engine found.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/install_checks.h"
#include "platform/file_failure.h"

// The chosen folder is too deep for the product's longest target.
std::string FolderTooDeepText(const std::string& installFolder);

// The volumes that lack room, with both figures in MB, and the question
// whether to install anyway (a Yes/No box).
std::string SpaceShortfallText(const std::vector<SpaceShortfall>& shortfalls);

// An extraction that failed: its cause, and the file where the system
// named one; an unknown cause gives the general advice.
std::string ExtractionFailureText(FileFailure cause, const std::string& target);

// value in decimal digits. Not std::to_string: it brings the C library's
// formatter into the installer, which wsprintfA keeps out elsewhere.
std::string DecimalText(uint64_t value);
