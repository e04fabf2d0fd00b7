// What the install click starts while the user reads its notice: the
// payload's check against its build-time checksum, and a first look at the
// installation folder. Both only read. Window thread.
#pragma once

#include "app/install_checks.h"
#include "app/text.h"

struct CarriedPayload {
  bool intact = false;  // it matches the checksum recorded at the build
  PayloadFacts facts;
};

// Starts checking the carried payload (once per program) and, when mayLook,
// surveying installFolder, the folder the click found, on threads of their
// own. At each click.
void BeginClickChecks(const Text& installFolder, bool mayLook);

// The payload, checked: waits for the check begun, or makes it.
const CarriedPayload& CheckedPayload();

// The survey taken while the notice was read, once it has ended, when it is
// of installFolder: true, and existing holds it. Once per click.
bool TakeAdvanceSurvey(const std::string& installFolder, ExistingTargets& existing);

// One listing per existing folder of the payload's tree under installFolder.
ExistingTargets SurveyFolder(const Text& installFolder, const PayloadFacts& payload);
