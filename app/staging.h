// Where the embedded archive is staged before extraction: "tool.zip" in the
// temporary folder, or else at the root of the installation folder's drive.
#pragma once

#include <functional>

#include "app/text.h"
#include "platform/files.h"

extern const char kStagingFileName[];

// The temporary folder (ending in a backslash, or empty) + "\\tool.zip"; the
// doubled backslash is kept, Windows takes it as one separator.
Text TempStagingPath(const Text& tempFolder);

// The first byte of the installation folder + ":\\tool.zip".
Text DriveStagingPath(const Text& installFolder);

// Writes the payload to the temporary staging path, replacing the
// installer's own file there, else creates it new at the drive-root one: a
// tool.zip at a drive's root may be the user's, and is never written over.
// Returns the path written, or an empty text when both writes failed.
using WritePayload = std::function<bool(const Text& path, WriteMode mode)>;
Text StagePayload(const Text& tempFolder, const Text& installFolder, const WritePayload& write);
