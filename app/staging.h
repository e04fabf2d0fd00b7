// Where the embedded archive is staged before extraction: "tool.zip" in the
// temporary folder, or else at the root of the installation folder's drive.
#pragma once

#include <cstddef>
#include <functional>

#include "app/text.h"
#include "platform/files.h"

extern const char kStagingFileName[];

// The temporary folder (ending in a backslash, or empty) + "\\tool.zip"; the
// doubled backslash is kept, Windows takes it as one separator.
Text TempStagingPath(const Text& tempFolder);

// The first byte of the installation folder + ":\\tool.zip".
Text DriveStagingPath(const Text& installFolder);

// The payload is written in pieces of this size, with a look at the
// installation's stop before each: a close during staging then ends it
// within one piece's write, and 4 MB keeps the writes few (a hundred for
// 400 MB).
constexpr size_t kStagingPieceBytes = 4 * 1024 * 1024;

// Writes the payload to the temporary staging path, replacing the
// installer's own file there, else creates it new at the drive-root one: a
// tool.zip at a drive's root may be the user's, and is never written over.
// Returns the path written, or an empty text when both writes failed or a
// write was stopped (stopped then says so, and no other place is tried).
using WritePayload = std::function<WriteOutcome(const Text& path, WriteMode mode)>;
Text StagePayload(const Text& tempFolder, const Text& installFolder, const WritePayload& write,
                  bool& stopped);
