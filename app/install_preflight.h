// The checks at the install click, before anything is written.
#pragma once

#include "app/text.h"

// Whether an installation into installFolder may begin: false after the box
// that says the folder is too deep, or after No to the box that says the
// disks may lack room. Window thread; nothing is written either way.
bool InstallationMayBegin(const Text& installFolder);
