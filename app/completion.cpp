// Progress reports move the bar; the report of 100 percent completes the
// installation and ends the program.
#include "app/catalogue_values.h"
#include "app/folder_rules.h"
#include "app/handlers.h"
#include "app/install_plan.h"
#include "app/installation_state.h"
#include "app/program_end.h"
#include "app/progress_position.h"
#include "app/window/installer_window.h"
#include "app/window/toolkit.h"
#include "platform/folders.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/shell.h"
#include "platform/threads.h"

namespace {

const char kPromptTitle[] = "温馨提示：";
const char kPromptText[] = "安装完成！\r\n点<是>将启动软件\r\n点<否>不启动,可以在桌面启动软件";
const char kShortcutOkLog[] = "3.创建快捷方式..成功";
const char kShortcutFailedLog[] = "3.创建快捷方式..失败";

// Written and read only by the one installation worker that runs at a time
// (installationRunning), inside its extraction call.
ShownProgress shownProgress;

Text InstallFolder() { return GetControlCaption(kInstallerFormId, kFolderLabelId); }

// The prompt takes many of Wine's server requests to come up, as would a
// removal of thousands of replaced files running meanwhile: the removal
// waits until the prompt shows (a second at most). The box exists hidden
// while it lays itself out; it shows only then.
bool PromptShows() {
  HWND prompt = FindWindowA(nullptr, kPromptTitle);
  return prompt != nullptr && IsWindowVisible(prompt);
}

void UntilThePromptShows() {
  for (int waited = 0; waited < 1000 && !PromptShows(); waited += 10) Sleep(10);
}

void CompleteInstallation() {
  EnterCompletion();
  ResourceBytes finished = LoadResourceBytes(RES_FINISHED_PICTURE);
  SetButtonPicture(kInstallerFormId, kInstallButtonId, PictureSlot::Normal, finished.data,
                   finished.size);
  SetButtonPicture(kInstallerFormId, kInstallButtonId, PictureSlot::Hot, finished.data,
                   finished.size);

  // Without a desktop folder the name alone would put the shortcut into the
  // installer's current folder and call that a success; it is a failure.
  Text desktop = GetDesktopFolder();
  Text target = ExePathFor(InstallFolder(), productName);
  bool saved = !desktop.empty() && CreateShortcut(ShortcutFileName(desktop + productName), target);
  SetControlCaption(kInstallerFormId, kLogLabelId, saved ? kShortcutOkLog : kShortcutFailedLog);

  // The files the installation kept are let go, and those it replaced go,
  // while the user reads this.
  BeginInstallationCleanup(&UntilThePromptShows);
  int answer =
      ShowMessageBox(kPromptText, kPromptTitle, kMbYesNo | kMbIconInformation | kMbTaskModal);
  if (answer == kIdYes) {
    ReleaseKeptFiles();
    RunProgram(QuotedCommandLine(ExePathFor(InstallFolder(), productName)));
  }

  SetControlVisible(kInstallerFormId, kProgressBarId, false);
  DeleteStagedArchive();
  FinishInstallationCleanup();
  // Nothing of this installation is left to change: another installer may
  // begin while this process ends.
  ReleaseInstallationLock();
  EndProgram(0);
}

}  // namespace

void BeginProgressReports() {
  shownProgress = ShownProgress{};
  shownProgress.maximum = GetProgressMaximum(kInstallerFormId, kProgressBarId);
}

void OnExtractProgress(int32_t percent) {
  const int32_t position = ProgressPosition(shownProgress.maximum, percent);
  if (TakeNewPosition(shownProgress, position)) {
    // The worker goes on without waiting for the bar to be painted; the
    // settings of the completion, sent afterwards, find it painted.
    NoteProgressPosition(kInstallerFormId, kProgressBarId, position);
  }
  if (percent == 100) CompleteInstallation();
}
