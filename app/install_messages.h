// The texts of the boxes that stop or question an installation, built from
// what the checks and the engine found.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/install_checks.h"
#include "extract/decimal_text.h"
#include "extract/extract_archive.h"
#include "platform/file_failure.h"

// How wide a line of a path may be in a box, in columns: a byte each, so a
// two-byte character takes two, as it does on the screen. A box is as wide
// as its widest line and cannot break a path itself.
constexpr size_t kPathColumns = 60;

// path in lines of at most columns bytes joined by CR LF: each broken after
// its last backslash that fits, or, in a name longer than a line, at the
// last whole character that fits.
std::string WrapPath(const std::string& path, size_t columns = kPathColumns);

// The chosen folder is too deep for the product's longest target.
std::string FolderTooDeepText(const std::string& installFolder);

// The volumes that lack room, with both figures in MB, and the question
// whether to install anyway (a Yes/No box).
std::string SpaceShortfallText(const std::vector<SpaceShortfall>& shortfalls);

// The payload does not match the checksum recorded when the installer was
// built: the installer is damaged.
std::string DamagedInstallerText();

// Another installer of the product line is installing on this machine: the
// click changed nothing.
std::string AnotherInstallationText();

// Existing targets that other programs hold, so that they cannot be
// replaced now: the first few, how many more, and the request to close the
// programs (a Retry/Cancel box).
constexpr size_t kHeldFilesNamed = 5;
std::string FilesInUseText(const std::vector<std::string>& targets);

// A folder stands where the installation puts a file, or a file where it
// puts a folder: the first few, how many more, and the request to move
// them away (a Retry/Cancel box).
std::string ClashText(const std::vector<std::string>& targets);

// Existing files the installation replaces, or folders it writes into,
// that Windows does not let this user change (left by an administrator's
// installation, or protected): the first few, how many more, and the
// request to run as a user who may or to choose another folder (a
// Retry/Cancel box).
std::string NotChangeableText(const std::vector<std::string>& targets);

// Folders the installation would write into that are links elsewhere: the
// first few, how many more, why nothing can be installed through them, and
// the request to make them plain folders (a Retry/Cancel box).
std::string LinkedFolderText(const std::vector<std::string>& folders);

// Windows refused what the installation would do first in folder: a file
// in the installation folder, or its first missing level.
std::string FolderNotWritableText(const std::string& folder);

// An extraction that failed: its cause, and the file where the system
// named one; an unknown cause gives the general advice.
std::string ExtractionFailureText(FileFailure cause, const std::string& target);

// The same, then what became of the installation folder: left as it was,
// or, where files could not be put back, those files (the first few and
// how many more) and the folder that keeps them.
std::string ExtractionFailureText(FileFailure cause, const std::string& target,
                                  const std::vector<std::string>& unrestored,
                                  const std::string& backupFolder);

// The same for an extraction's failure as a whole: where the backup folder
// was found holding what no installation may act on, that box alone.
std::string ExtractionFailureText(const ExtractionFailure& failure);

// The installation folder's backup folder holds what no installation may
// act on (a record that names what it may not, or the user's own files):
// nothing was changed; the user is asked to look at it and remove it.
std::string UntrustedBackupFolderText(const std::string& backupFolder);

// New files and folders the undo could not remove: the first few, how
// many more, and that the next installation into the folder removes them.
std::string UnremovedText(const std::vector<std::string>& unremoved,
                          const std::string& backupFolder);

// Files an installation that did not complete could not put back: the
// first few, how many more, and the folder that keeps them.
std::string UnrestoredText(const std::vector<std::string>& unrestored,
                           const std::string& backupFolder);
