#include "app/install_preflight.h"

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

bool InstallationMayBegin(const Text& installFolder) {
  const PayloadFacts& payload = Payload();
  if (!payload.read) return true;  // the engine will say what is wrong
  // What is there already, in one listing per existing folder: nothing per
  // entry, and a single query when the installation folder is new.
  const ExistingTargets existing = SurveyTargets(installFolder, payload.entries, &ListFolderItems);
  const auto folderExists = [&existing](const std::string& folder) {
    return existing.folders.count(folder) != 0;
  };
  if (!CheckFolderDepth(installFolder, payload.entries, folderExists).fits) {
    ShowMessageBox(FolderTooDeepText(installFolder), kInfoTitle, kMbOk | kMbTaskModal);
    return false;
  }
  // Where staging writes first; a tool.zip already there is replaced.
  const Text staging = TempStagingPath(GetTempFolder());
  uint64_t oldStaged = 0;
  ExistingFileSize(staging, oldStaged);
  const uint64_t stagingBytes =
      payload.archiveSize > oldStaged ? payload.archiveSize - oldStaged : 0;
  const std::vector<SpaceShortfall> shortfalls =
      FindSpaceShortfalls(stagingBytes, SpaceFor(staging), payload.totalSize,
                          existing.replacedBytes, SpaceFor(installFolder));
  if (shortfalls.empty()) return true;
  return ShowMessageBox(SpaceShortfallText(shortfalls), kInfoTitle, kMbYesNo | kMbTaskModal) ==
         kIdYes;
}
