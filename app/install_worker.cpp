// The click on the install button: the notice, then the worker that stages
// the embedded archive and extracts it into the installation folder.
#include "app/click_checks.h"
#include "app/handlers.h"
#include "app/install_messages.h"
#include "app/install_preflight.h"
#include "app/installation_state.h"
#include "app/program_end.h"
#include "app/staging.h"
#include "app/window/installer_window.h"
#include "app/window/toolkit.h"
#include "extract/extract_archive.h"
#include "extract/extraction_session.h"
#include "extract/zip_entry_rules.h"
#include "platform/com.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/machine_lock.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/sync.h"
#include "platform/threads.h"

std::atomic<bool> installationRunning{false};

namespace {

const char kInfoTitle[] = "信息：";
const char kNoticeText[] =
    "由于系列正版软件都作了加壳加密处理\r\n如果部分杀毒软件提示警告，请允许即可！\r\n\r\n"
    "软件干净无毒无木马~~支持正版 谢谢大家\r\n"
    "软件安装好后，建议把安装的软件目录加入杀毒软件信任，再运行软件，以免影响部分功能使用。\r\n"
    "可以阅读软件安装说明";
const char kStagingFailedText[] =
    "写入失败！Windows7请以管理员身份运行，建议关闭杀毒，再重试\r\n《确定》后将关闭本安装程序";
const char kStagingLog[] = "1.释放压缩包..";
const char kExtractingLog[] = "2.开始解压..";
const char kExtractionFailedLog[] = "2.开始解压..失败";
// Shared by every installer of the product line, in every session.
const char kInstallationLockName[] = "Global\\Brivona.Installation";

Text InstallFolder() { return GetControlCaption(kInstallerFormId, kFolderLabelId); }

bool WindowClosed() { return GetFormWindow(kInstallerFormId) == nullptr; }

// The session of the one installation at a time: a stop reaches its
// extraction through it, and the completion waits for its removal of the
// files it replaced. Never destroyed: the program may end while it works.
ExtractionSession* session = nullptr;
// Staging or extracting: a stop still undoes the installation.
std::atomic<bool> busy{false};
// Held from the click's checks until the installation has ended or been
// undone: two installers at once would stage the same archive and take each
// other's backups for an interrupted installation. Taken on the window
// thread, released on the worker's. Never destroyed, as the session.
MachineLock* installationLock = nullptr;
// The staged archive this installation wrote, empty before and after: what
// the completion, a failure and a stop delete, and nothing else, since a
// tool.zip this run did not write may be the user's. Written and read by
// the worker only.
Text stagedPath;

// Extraction came back without completing: tell the user why, as far as
// the system said, and what became of the folder, and leave the window
// ready for another attempt. After a stop the program is ending: no box.
void ReportExtractionFailure(const ExtractionFailure& failure) {
  DeleteStagedArchive();
  ReleaseInstallationLock();
  if (failure.cause == FileFailure::kCancelled) return;
  SetControlVisible(kInstallerFormId, kProgressBarId, false);
  SetControlCaption(kInstallerFormId, kLogLabelId, kExtractionFailedLog);
  busy.store(false);
  ShowMessageBox(ExtractionFailureText(failure), kInfoTitle, kMbOk | kMbTaskModal);
}

// Staging failed: what the preparation changed goes back, and the program
// ends after the box, which names what could not be put back.
void ReportStagingFailure() {
  UndoLeft left;
  session->UndoPreparation(left);
  ReleaseInstallationLock();
  busy.store(false);
  std::string text = kStagingFailedText;
  const std::string backupFolder = EntryTarget(InstallFolder(), kBackupFolderName);
  if (!left.unrestored.empty()) text += "\r\n\r\n" + UnrestoredText(left.unrestored, backupFolder);
  if (!left.unremoved.empty()) text += "\r\n\r\n" + UnremovedText(left.unremoved, backupFolder);
  ShowMessageBox(text, kInfoTitle, kMbOk | kMbTaskModal);
  EndProgram(0);
}

// A stop during staging (the window closed): the partly written archive is
// already gone, what the preparation changed goes back, and the window
// thread, which waits for this, ends the program without a box.
void EndStoppedStaging() {
  UndoLeft left;
  session->UndoPreparation(left);
  ReleaseInstallationLock();
  installationRunning.store(false);
  busy.store(false);
}

void InstallWorker() {
  ComApartment com;
  SetControlCaption(kInstallerFormId, kLogLabelId, kStagingLog);
  // Writing the payload keeps one processor and the disk busy, while moving
  // the replaced files aside mostly waits for the system: they overlap.
  session->BeginPreparing(InstallFolder());
  ResourceBytes payload = LoadResourceBytes(RES_PAYLOAD);
  bool stopped = false;
  stagedPath = StagePayload(
      GetTempFolder(), InstallFolder(),
      [&payload](const Text& target, WriteMode mode) {
        if (payload.data == nullptr) return WriteOutcome::kFailed;
        return WriteFileInPieces(target, payload.data, payload.size, mode, kStagingPieceBytes,
                                 [] { return session->CancelRequested(); });
      },
      stopped);
  if (stopped) {
    EndStoppedStaging();
    return;
  }
  if (stagedPath.empty()) {
    ReportStagingFailure();
    return;
  }
  // A stop that came while staging still goes through the extraction, which
  // first puts back what an interrupted installation left, and then stops.
  SetControlVisible(kInstallerFormId, kProgressBarId, true);
  SetControlCaption(kInstallerFormId, kLogLabelId, kExtractingLog);
  // A completed extraction ends the program inside this call.
  BeginProgressReports();
  ExtractionFailure failure;
  // A copy: the completion, inside this call, forgets the staged path.
  const Text archive = stagedPath;
  ExtractArchive(GetZipControl(kInstallerFormId, kZipControlId), archive, InstallFolder(), &failure,
                 session);
  ReportExtractionFailure(failure);
  installationRunning.store(false);
  busy.store(false);
}

// Whether this installer holds the installation lock, taking it if it is
// free. A lock the system cannot make does not stop the user; it only
// guards against a second installer.
bool HoldInstallationLock() {
  if (installationLock == nullptr) installationLock = new MachineLock;
  return installationLock->Held() ||
         installationLock->TryTake(kInstallationLockName) != MachineLock::Outcome::kHeldElsewhere;
}

// Whether this installer may go on to the click's checks, which already
// open existing files for writing: not while another installation runs
// (then a box says so).
bool TakeInstallationLock() {
  if (HoldInstallationLock()) return true;
  ShowMessageBox(AnotherInstallationText(), kInfoTitle, kMbOk | kMbTaskModal);
  return false;
}

// The click's checks, then the worker: false when no installation began.
// The handles the checks opened are closed on return unless handed over.
bool BeginInstallation() {
  // A folder too deep, or too little room the user would not risk: nothing
  // is written, and the window stays ready for another choice.
  std::vector<OpenTarget> opened;
  if (!InstallationMayBegin(InstallFolder(), opened) || WindowClosed()) return false;
  installationRunning.store(true);
  delete session;  // the last one's removal is over: it completed or failed
  session = new ExtractionSession;
  session->HandOverOpenTargets(std::move(opened));
  busy.store(true);
  if (!StartThread(InstallWorker)) {
    // The handles it holds close before the lock goes.
    delete session;
    session = nullptr;
    busy.store(false);
    installationRunning.store(false);
    return false;
  }
  return true;
}

}  // namespace

void OnInstallButtonClicked() {
  if (installationRunning.load()) return;
  // The folder is surveyed while the notice is read, but not while another
  // installer changes it: the lock is taken at the click when it is free,
  // and asked for again after the notice, where a box says it is not.
  BeginClickChecks(InstallFolder(), HoldInstallationLock());
  ShowMessageBox(kNoticeText, kInfoTitle, kMbOk | kMbTaskModal);
  // A close request from outside (the task manager's End task) destroys the
  // window even while a task-modal box disables it; the box then ends as if
  // answered. The message loop ends the program, as after any close, once
  // this handler returns.
  if (WindowClosed()) {
    ReleaseInstallationLock();
    return;
  }
  if (!TakeInstallationLock()) return;
  if (!BeginInstallation()) ReleaseInstallationLock();
}

void ReleaseInstallationLock() {
  if (installationLock != nullptr) installationLock->Release();
}

bool InstallationBusy() { return busy.load(); }

void RequestInstallationStop() {
  if (session != nullptr) session->RequestCancel();
}

void FinishInstallationCleanup() {
  if (session != nullptr) session->FinishBackupRemoval();
}

void ReleaseKeptFiles() {
  if (session != nullptr) session->ReleaseKeptFiles();
}

void EnterCompletion() { busy.store(false); }

// A scanner may still be reading the staged archive (up to 1.5 GB) when
// it is to go; one that shares no deleting keeps it meanwhile, so the
// delete is tried again for a while. One that shares deleting lets the
// delete succeed, and the file goes once it lets go.
void DeleteStagedArchive() {
  constexpr int kDeleteRounds = 20;
  constexpr unsigned kDeletePauseMs = 100;
  for (int round = 0; !stagedPath.empty() && !DeleteFilePath(stagedPath) &&
                      PathExists(stagedPath) && round < kDeleteRounds;
       ++round) {
    PauseMilliseconds(kDeletePauseMs);
  }
  stagedPath.clear();
}

void BeginInstallationCleanup(void (*waitFirst)()) {
  if (session != nullptr) session->BeginBackupRemoval(waitFirst);
}
