// The build's check of a payload archive: everything that would make the
// installation fail or go wrong on the user's machine, found by the
// installer's own archive check, reader and name rules (linked, not copied).
#pragma once

#include <string>
#include <vector>

// The program the installer offers to start and links to from the desktop.
constexpr char kProductExecutable[] = "BrivonaJuniper.exe";

// One line per problem, each naming the entry it is about (names shown in
// UTF-8 as Windows would read them); empty when the archive is fit to carry.
std::vector<std::string> CheckPayloadArchive(const std::string& archivePath);
