// The extraction engine: every entry of a ZIP archive file into a folder,
// with a progress report after each entry and one closing report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "extract/progress_percent.h"
#include "extract/zip_control.h"
#include "platform/file_failure.h"

struct ExtractionJob;

// Receives each report synchronously; may set stopRequested of the job
// during a per-entry report to stop after that entry.
using ProgressSink = void (*)(uint32_t done, uint32_t total, ExtractionJob& job);

// The state of one extraction call.
struct ExtractionJob {
  const ZipControl* zipControl = nullptr;  // the control reports go through
  ProgressSink progressSink = nullptr;
  void* sinkContext = nullptr;  // whatever a sink other than the control's needs
  bool stopRequested = false;
  // False when the sink is known never to set stopRequested: the engine then
  // goes on with later entries while it waits for the reports.
  bool sinkMayStop = true;
  int32_t totalEntries = 0;  // entries counted before extraction
  int32_t doneIndex = 0;     // the done value of the latest report
};

// Why an extraction failed, when the system said: the cause and the path it
// happened at (an entry's target, or the destination folder). What it had
// changed is undone; the files it could not put back are named, and stay in
// the backup folder of the destination (InstallJournal).
struct ExtractionFailure {
  FileFailure cause = FileFailure::kNone;
  std::string target;
  std::vector<std::string> unrestored;
  std::vector<std::string> unremoved;  // new files and folders that stayed
  std::string backupFolder;            // where the unrestored files are, and the record
  // The backup folder holds what no extraction may act on (a journal that
  // names what it may not, or something of the user's): nothing was done.
  bool untrusted = false;
};

class ExtractionSession;

// Extracts archivePath into destinationFolder (paths in the Windows form:
// levels separated by backslashes), reporting to sink. A null path counts
// as absent. Results: 1 when every entry was extracted or the sink asked to
// stop; 0 when extraction failed after the archive was found (nothing is
// extracted from a damaged archive, one whose directory lists entries that
// cannot be read); -1 when a path is absent (no report at all) or nothing
// exists at archivePath. The closing report reads 100 percent only with
// result 1; after a failure it gives the share of entries completed, and
// failure (when given) says why. All or nothing: after a failure (or a
// cancel) the destination is as it was before the call, every file that
// was replaced back with its bytes, attributes and times, and nothing
// added; what an earlier extraction into it left undone (the process
// ended) is undone first. A stop keeps the entries reported. The files a
// completed extraction replaced are left to session to remove (without one,
// they are removed before the call returns). A sink that
// may stop finds nothing of a
// later entry begun when it stops; one that never stops (sinkMayStop false)
// lets later entries be written while reports wait for earlier ones.
int32_t ExtractArchiveWithSink(const char* archivePath, const char* destinationFolder,
                               ProgressSink sink, const ZipControl* control = nullptr,
                               void* sinkContext = nullptr, ExtractionFailure* failure = nullptr,
                               bool sinkMayStop = true, ExtractionSession* session = nullptr);

// The path an entry is extracted to: the folder, a backslash unless the
// folder ends in one, and the entry's name with "/" turned into "\\".
std::string EntryTarget(const std::string& destinationFolder, const std::string& entryName);

// The quick check: the first 32 bytes start with a local-header signature
// and read, at offset 24, a signed 32-bit value of at least 1.
bool IsZipFile(const std::string& path);

// Creates every missing level of path, outermost first; a level ends at a
// backslash that is not the second byte of a two-byte character. The levels
// it created are added to created (when given), outermost first, each
// ending in a backslash, also when a later level fails.
bool CreateFolderPath(const std::string& path, std::vector<std::string>* created = nullptr);
