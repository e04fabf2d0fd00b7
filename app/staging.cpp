#include "app/staging.h"

const char kStagingFileName[] = "tool.zip";

Text TempStagingPath(const Text& tempFolder) { return tempFolder + "\\" + kStagingFileName; }

Text DriveStagingPath(const Text& installFolder) {
  return FirstBytes(installFolder, 1) + ":\\" + kStagingFileName;
}

Text StagePayload(const Text& tempFolder, const Text& installFolder, const WritePayload& write,
                  bool& stopped) {
  stopped = false;
  Text first = TempStagingPath(tempFolder);
  WriteOutcome outcome = write(first, WriteMode::kReplace);
  if (outcome == WriteOutcome::kWritten) return first;
  if (outcome == WriteOutcome::kFailed) {
    Text second = DriveStagingPath(installFolder);
    outcome = write(second, WriteMode::kCreateNew);
    if (outcome == WriteOutcome::kWritten) return second;
  }
  stopped = outcome == WriteOutcome::kStopped;
  return Text();
}
