#include "app/install_preflight.h"

#include <optional>

#include "app/install_checks.h"
#include "app/install_messages.h"
#include "app/staging.h"
#include "extract/extract_archive.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/message_box.h"
#include "platform/resources.h"

namespace {

const char kInfoTitle[] = "信息：";

// Read once: the payload does not change while the program runs.
const PayloadFacts& Payload() {
  static PayloadFacts* facts = nullptr;
  if (facts == nullptr) {
    const ResourceBytes payload = LoadResourceBytes(RES_PAYLOAD);
    facts = new PayloadFacts(
        ReadPayloadFacts(static_cast<const unsigned char*>(payload.data), payload.size));
  }
  return *facts;
}

// The volume of path's nearest existing folder (the installation folder is
// often made by the installation, the staging file always is).
VolumeSpace SpaceFor(const std::string& path) {
  VolumeSpace space;
  for (std::string folder = path; !folder.empty(); folder = ParentFolder(folder)) {
    if (!PathExists(folder)) continue;
    space.known = QueryAvailableSpace(folder, space.available, space.volume);
    break;
  }
  return space;
}

}  // namespace

// What is at the installation folder already matters only where a check
// fails without it: an existing folder is not created, so it meets no folder
// limit, and a replaced file frees its room. Either can only turn a failing
// check into a passing one, so the folder is looked at (one listing per
// existing folder) only after a check failed as if it were empty; a
// reinstallation with room to spare costs no query.
bool InstallationMayBegin(const Text& installFolder) {
  const PayloadFacts& payload = Payload();
  if (!payload.read) return true;  // the engine will say what is wrong
  std::optional<ExistingTargets> existing;
  const auto survey = [&]() -> const ExistingTargets& {
    if (!existing) existing = SurveyTargets(installFolder, payload.entries, &ListFolderItems);
    return *existing;
  };
  const auto folderExists = [&](const std::string& folder) {
    return survey().folders.count(folder) != 0;
  };
  if (!CheckFolderDepth(installFolder, payload.entries).fits &&
      !CheckFolderDepth(installFolder, payload.entries, folderExists).fits) {
    ShowMessageBox(FolderTooDeepText(installFolder), kInfoTitle, kMbOk | kMbTaskModal);
    return false;
  }
  // Where staging writes first; a tool.zip already there is replaced.
  const Text staging = TempStagingPath(GetTempFolder());
  uint64_t oldStaged = 0;
  ExistingFileSize(staging, oldStaged);
  const uint64_t stagingBytes =
      payload.archiveSize > oldStaged ? payload.archiveSize - oldStaged : 0;
  const VolumeSpace stagingVolume = SpaceFor(staging);
  const VolumeSpace installVolume = SpaceFor(installFolder);
  std::vector<SpaceShortfall> shortfalls =
      FindSpaceShortfalls(stagingBytes, stagingVolume, payload.totalSize, 0, installVolume);
  if (!shortfalls.empty()) {
    shortfalls = FindSpaceShortfalls(stagingBytes, stagingVolume, payload.totalSize,
                                     survey().replacedBytes, installVolume);
  }
  if (shortfalls.empty()) return true;
  return ShowMessageBox(SpaceShortfallText(shortfalls), kInfoTitle, kMbYesNo | kMbTaskModal) ==
         kIdYes;
}
