#include "app/install_preflight.h"

#include <string>
#include <vector>

#include "app/click_checks.h"
#include "app/install_checks.h"
#include "app/install_messages.h"
#include "app/staging.h"
#include "app/window_wait.h"
#include "app/writing_probe.h"
#include "extract/extract_archive.h"
#include "platform/file_probes.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/sync.h"

namespace {

const char kInfoTitle[] = "信息：";

// The nearest folder of path that exists; empty when none does.
std::string NearestExistingFolder(const std::string& path) {
  for (std::string folder = path; !folder.empty(); folder = ParentFolder(folder)) {
    if (PathExists(folder)) return folder;
  }
  return std::string();
}

// The volume that holds folder, an existing folder (none: empty).
VolumeSpace SpaceAt(const std::string& folder) {
  VolumeSpace space;
  if (folder.empty()) return space;
  space.known = QueryAvailableSpace(folder, space.available, space.volume);
  if (space.known) space.clusterBytes = QueryClusterBytes(space.volume);
  return space;
}

// Whether the disks have room, or the user would install anyway.
bool RoomOrAccepted(const std::string& installExisting, const PayloadFacts& payload,
                    const ExistingTargets& existing) {
  // Where staging writes first; a tool.zip already there is replaced.
  const Text staging = TempStagingPath(GetTempFolder());
  const VolumeSpace stagingVolume = SpaceAt(NearestExistingFolder(staging));
  const VolumeSpace installVolume = SpaceAt(installExisting);
  uint64_t oldStaged = 0;
  const bool replacesStaged = ExistingFileSize(staging, oldStaged);
  const uint64_t staged = BytesOnDisk(payload.archiveSize, stagingVolume.clusterBytes);
  const uint64_t freed = replacesStaged ? BytesOnDisk(oldStaged, stagingVolume.clusterBytes) : 0;
  const std::vector<SpaceShortfall> shortfalls = FindSpaceShortfalls(
      staged > freed ? staged - freed : 0, stagingVolume,
      InstalledBytesOnDisk(payload.entries, installVolume.clusterBytes),
      ExistingFolderBytesOnDisk(existing, installVolume.clusterBytes), installVolume);
  if (shortfalls.empty()) return true;
  return ShowMessageBox(SpaceShortfallText(shortfalls), kInfoTitle, kMbYesNo | kMbTaskModal) ==
         kIdYes;
}

// Opens a run of the existing files as the writer will: the held ones are
// named, and so are those this user may not change; the free ones are kept
// open.
struct OpenRun {
  const ExistingFile* begin = nullptr;
  const ExistingFile* end = nullptr;
  std::vector<std::string> held;
  std::vector<const ExistingFile*> heldFiles;
  std::vector<std::string> refused;
  std::vector<OpenTarget> opened;
};

// What the extraction is handed of an existing file, not yet opened.
OpenTarget TargetOf(const ExistingFile& file) {
  return OpenTarget{file.target, ReplacedFile(), file.onDisk, file.keep, file.untriedFolder};
}

void OpenEach(void* context) {
  auto& run = *static_cast<OpenRun*>(context);
  for (const ExistingFile* file = run.begin; file != run.end; ++file) {
    OpenTarget target = TargetOf(*file);
    const FileFailure found = target.file.Open(file->target);
    if (found == FileFailure::kInUse) {
      run.held.push_back(file->target);
      run.heldFiles.push_back(file);
    } else if (found == FileFailure::kAccessDenied) {
      // The writer's own open would be refused the same way, part-way.
      run.refused.push_back(file->target);
    } else if (found == FileFailure::kNone) {
      run.opened.push_back(std::move(target));
    }
  }
}

// Tries a file in each of a run of the existing folders the installation
// writes into: those where this user may not make one are named.
struct ProbeRun {
  const std::string* begin = nullptr;
  const std::string* end = nullptr;
  std::vector<std::string> refused;
};

void ProbeEach(void* context) {
  auto& run = *static_cast<ProbeRun*>(context);
  for (const std::string* folder = run.begin; folder != run.end; ++folder) {
    if (TryNewFile(*folder) == FileFailure::kAccessDenied) run.refused.push_back(*folder);
  }
}

// Runs work on two runs of items, the second on a thread of its own: an
// open or a probe is mostly a wait for the system (under Wine, 3,065 opens
// took 0.4 s on one thread).
template <typename Run, typename Item>
void OnTwoThreads(void (*work)(void*), const Item* first, size_t count, Run (&runs)[2]) {
  runs[0].begin = first;
  runs[0].end = runs[1].begin = first + count / 2;
  runs[1].end = first + count;
  JoinableThread second;
  const bool started = second.Start(work, &runs[1], 1 << 20);
  work(&runs[0]);
  if (started) {
    second.Join();
  } else {
    work(&runs[1]);
  }
}

// What keeps the installation from replacing the existing files or writing
// into the existing folders: files another program holds, and files and
// folders this user may not change.
struct Hindrances {
  std::vector<std::string> held;
  std::vector<std::string> refused;
  bool any() const { return !held.empty() || !refused.empty(); }
};

void Append(std::vector<std::string>& to, std::vector<std::string>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

// Whether the installation would change no existing file's content: then
// the files another program holds (a running product, repaired while it
// runs) are no reason to refuse, since no mixture of two versions can come
// of it. Every existing file is read: the free ones through their handles,
// the held ones opened for reading and for their times only, as another
// program's running file allows. True when all are the payload's already:
// each is marked verified, and the held ones join the free ones in opens.
// Read here, while the window waits, since the answer decides the box.
bool KeepsEveryFile(OpenRun (&opens)[2]) {
  for (OpenRun& run : opens) {
    for (OpenTarget& target : run.opened) {
      HeldFileFacts facts;
      if (CheckContent(target.file, target.keep, facts, nullptr) != KeepVerdict::kKeep) {
        return false;
      }
      target.keep.verified = true;
    }
  }
  std::vector<OpenTarget> held;
  for (OpenRun& run : opens) {
    for (const ExistingFile* file : run.heldFiles) {
      OpenTarget target = TargetOf(*file);
      HeldFileFacts facts;
      if (target.file.OpenShared(file->target) != FileFailure::kNone ||
          CheckContent(target.file, target.keep, facts, nullptr) != KeepVerdict::kKeep) {
        return false;
      }
      target.keep.verified = true;
      held.push_back(std::move(target));
    }
  }
  for (OpenTarget& target : held) opens[0].opened.push_back(std::move(target));
  return true;
}

// The files found free stay open in opened, so that the extraction moves
// each aside through the same handle: one open of each, and none can be
// taken by another program in between. The folders are tried only once no
// file stands in the way, since a probe changes its folder's time: a box
// about the files leaves every folder as it was. One probe per folder.
Hindrances FindHindrances(const ExistingTargets& existing, std::vector<OpenTarget>& opened) {
  Hindrances found;
  OpenRun opens[2];
  OnTwoThreads(&OpenEach, existing.files.data(), existing.files.size(), opens);
  for (OpenRun& run : opens) {
    Append(found.held, run.held);
    Append(found.refused, run.refused);
  }
  if (!found.held.empty() && found.refused.empty() && KeepsEveryFile(opens)) found.held.clear();
  if (!found.any()) {
    ProbeRun probes[2];
    OnTwoThreads(&ProbeEach, existing.writtenInto.data(), existing.writtenInto.size(), probes);
    for (ProbeRun& run : probes) Append(found.refused, run.refused);
  }
  opened.clear();
  if (found.any()) return found;
  opened = std::move(opens[0].opened);
  for (OpenTarget& target : opens[1].opened) opened.push_back(std::move(target));
  return found;
}

// What stands where the other kind goes: a file where the installation
// folder or one of its levels goes (installExisting, the nearest existing
// level), or what the survey found below it.
std::vector<std::string> Clashes(const std::string& installExisting,
                                 const ExistingTargets& existing) {
  uint64_t size = 0;
  if (!installExisting.empty() && ExistingFileSize(installExisting, size)) return {installExisting};
  return existing.clashes;
}

// The file-system operations the writing probe tries, as the extraction
// does them.
WritingOps SystemWritingOps() {
  WritingOps ops;
  ops.exists = &PathExists;
  ops.makeFolder = [](const std::string& folder) {
    return CreateFolder(folder) ? FileFailure::kNone : LastFileFailure();
  };
  ops.tryFile = &TryNewFile;
  ops.removeFolder = [](const std::string& folder) { RemoveEmptyFolder(folder); };
  return ops;
}

}  // namespace

// Every check only reads, but for the last two, which make a file in each
// existing folder the installation writes into (and, for a missing
// installation folder, its first level) and remove it again: a box that
// refuses or a No leaves the disk untouched. Each check predicts a
// step of the extraction and is no stricter than it.
bool InstallationMayBegin(const Text& installFolder, std::vector<OpenTarget>& opened) {
  // Waiting for the payload's check, listing folders and opening files run
  // on a thread of their own: over a previous installation of thousands of
  // files they take long enough (0.6 s under Wine) to freeze the window. A
  // false from RunWhileWindowWaits means the program is ending.
  const CarriedPayload* carriedPayload = nullptr;
  if (!RunWhileWindowWaits([&carriedPayload] { carriedPayload = &CheckedPayload(); })) {
    return false;
  }
  const CarriedPayload& checked = *carriedPayload;
  if (!checked.intact) {
    ShowMessageBox(DamagedInstallerText(), kInfoTitle, kMbOk | kMbTaskModal);
    return false;
  }
  // What an earlier installation left is finished before this one begins,
  // unless it is no record of ours: then nothing at all is done.
  if (InstallJournal::Inspect(installFolder) == InstallJournal::Found::kUntrusted) {
    ShowMessageBox(UntrustedBackupFolderText(EntryTarget(installFolder, kBackupFolderName)),
                   kInfoTitle, kMbOk | kMbTaskModal);
    return false;
  }
  const PayloadFacts& payload = checked.facts;
  if (!payload.read) return true;  // the engine will say what is wrong
  // One listing per existing folder of the payload's tree; a fresh
  // installation costs one. The first was taken while the notice was read
  // (the folder cannot change meanwhile: the box is task-modal). The
  // installation folder is often made by the installation: its nearest
  // existing level tells the volume.
  ExistingTargets existing;
  const auto survey = [&] { existing = SurveyFolder(installFolder, payload); };
  bool surveyed = false;
  if (!RunWhileWindowWaits([&] { surveyed = TakeAdvanceSurvey(installFolder, existing); }) ||
      (!surveyed && !RunWhileWindowWaits(survey))) {
    return false;
  }
  std::string installExisting = NearestExistingFolder(installFolder);
  // A folder or file of the other kind in the way: the extraction would
  // stop there after replacing the entries before it. A folder that is a
  // link: the files behind it are not the folder's own, and what replaces
  // them could neither be moved aside on their volume nor be recorded.
  // Each Retry looks at the whole folder again.
  for (;;) {
    const std::vector<std::string> clashes = Clashes(installExisting, existing);
    std::string text;
    if (!clashes.empty()) {
      text = ClashText(clashes);
    } else if (!existing.linked.empty()) {
      text = LinkedFolderText(existing.linked);
    } else {
      break;
    }
    if (ShowMessageBox(text, kInfoTitle, kMbRetryCancel | kMbTaskModal) != kIdRetry) return false;
    if (!RunWhileWindowWaits(survey)) return false;
    installExisting = NearestExistingFolder(installFolder);
  }
  const auto folderExists = [&existing](const std::string& folder) {
    return existing.folders.count(folder) != 0;
  };
  if (!CheckFolderDepth(installFolder, payload.entries, folderExists).fits) {
    ShowMessageBox(FolderTooDeepText(installFolder), kInfoTitle, kMbOk | kMbTaskModal);
    return false;
  }
  if (!RoomOrAccepted(installExisting, payload, existing)) return false;
  // Replacing part of a running product would leave a mixture of two
  // versions: the files held now are named before anything is written. A
  // file or folder this user may not change (an administrator's
  // installation left it, or it is protected) would stop the extraction
  // part-way, after the staging: it is named too.
  Hindrances hindrances;
  const auto findHindrances = [&] { hindrances = FindHindrances(existing, opened); };
  if (!RunWhileWindowWaits(findHindrances)) {
    opened.clear();
    return false;
  }
  while (hindrances.any()) {
    const std::string text = !hindrances.held.empty() ? FilesInUseText(hindrances.held)
                                                      : NotChangeableText(hindrances.refused);
    if (ShowMessageBox(text, kInfoTitle, kMbRetryCancel | kMbTaskModal) != kIdRetry) {
      return false;
    }
    if (!RunWhileWindowWaits([&] {
          survey();
          findHindrances();
        })) {
      opened.clear();
      return false;
    }
  }
  const WritingVerdict writing = ProbeWriting(installFolder, SystemWritingOps());
  if (writing.refused) {
    opened.clear();
    ShowMessageBox(FolderNotWritableText(writing.folder), kInfoTitle, kMbOk | kMbTaskModal);
    return false;
  }
  return true;
}
