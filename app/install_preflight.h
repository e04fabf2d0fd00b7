// The checks at the install click, before anything is written.
#pragma once

#include "app/text.h"

// Whether an installation into installFolder may begin: false after a box
// that says the installer is damaged, the folder too deep or not writable,
// after No to the box that says the disks may lack room, or after Cancel to
// the box that names the files other programs hold (Retry looks again).
// Window thread; nothing is written either way.
bool InstallationMayBegin(const Text& installFolder);
