// The checks at the install click, before anything is written.
#pragma once

#include <vector>

#include "app/text.h"
#include "extract/install_journal.h"

// Whether an installation into installFolder may begin, with the existing
// files it replaces held open in opened (on false, none): false after a box
// that says the installer is damaged, the folder too deep or not writable,
// after No to the box that says the disks may lack room, or after Cancel to
// the box that names the files other programs hold, or the files and
// folders this user may not change (Retry looks again).
// Window thread; nothing is written either way.
bool InstallationMayBegin(const Text& installFolder, std::vector<OpenTarget>& opened);
