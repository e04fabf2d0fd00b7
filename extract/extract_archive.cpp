#include "extract/extract_archive.h"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "extract/extraction_session.h"
#include "extract/install_journal.h"
#include "extract/write_pipeline.h"
#include "extract/zip_reader.h"
#include "platform/archive_file.h"
#include "platform/file_failure.h"
#include "platform/files.h"
#include "platform/lead_byte.h"

namespace {

constexpr size_t kQuickCheckSize = 32;

bool EndsWithBackslash(const std::string& path) {
  bool last = false;
  for (size_t i = 0; i < path.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(path[i]);
    if (IsLeadByte936(byte) && i + 1 < path.size()) {
      last = false;
      ++i;
    } else {
      last = byte == '\\';
    }
  }
  return last;
}

void AppendEntryName(std::string& target, const std::string& entryName) {
  for (const char byte : entryName) target += byte == '/' ? '\\' : byte;
}

std::string TargetPrefix(const std::string& destinationFolder) {
  std::string prefix = destinationFolder;
  if (!EndsWithBackslash(prefix)) prefix += '\\';
  return prefix;
}

void Report(ExtractionJob& job, int32_t done) {
  job.doneIndex = done;
  if (job.progressSink != nullptr) {
    job.progressSink(static_cast<uint32_t>(done), static_cast<uint32_t>(job.totalEntries), job);
  }
}

// Ends the call: the reader is closed first, so that the sink may delete or
// replace the archive file during the closing report.
int32_t Finish(ExtractionJob& job, ZipReader* reader, int32_t result, int32_t completed) {
  if (reader != nullptr) reader->CloseArchive();
  Report(job, result == 1 ? job.totalEntries : completed);
  return result;
}

// Reports the entries that have finished since the last report, in order,
// up to limit; stops at a stop request.
void ReportFinished(ExtractionJob& job, int32_t& reported, int32_t finished) {
  while (reported < finished && !job.stopRequested) Report(job, reported++);
}

// Hands the entries that one lane takes, each the next no lane has taken, to
// the pipeline, reading and checking each file's data on this thread. The
// calling thread, lane 0, also reports (job given); a stop request or a known failure ends
// the walk, and so does an entry that cannot be extracted.
void HandOverEntries(ExtractionJob* job, ZipReader& reader, WritePipeline& pipeline, int32_t lane,
                     int32_t total, const std::string& destinationFolder, int32_t& reported) {
  std::string target = TargetPrefix(destinationFolder);
  const size_t prefixLength = target.size();
  for (;;) {
    const int32_t i = pipeline.TakeEntry(lane);
    if (i < 0 || i >= total) break;
    const ZipEntryInfo* entry = reader.GetEntry(i);
    if (entry == nullptr) {
      pipeline.FailEntry(lane, i);
      break;
    }
    target.resize(prefixLength);
    AppendEntryName(target, entry->entryName);
    if ((entry->fileAttributes & kAttributeDirectory) != 0) {
      pipeline.HandOverFolder(lane, i, target);
    } else {
      if (target.size() >= ZipReader::kNameBufferSize) {
        pipeline.FailEntry(lane, i);
        break;
      }
      // A kept file's data is not even read.
      if (pipeline.HandOverFile(lane, i, target, *entry)) {
        const bool read = reader.ReadEntryData(i, pipeline.DataSink(lane));
        pipeline.EndFile(lane, read);
        if (!read) break;
      }
    }
    if (job == nullptr) continue;
    // A sink that may stop must find, at this entry's report, nothing of a
    // later entry begun: the next is handed over only after the report.
    if (job->sinkMayStop && !pipeline.WaitFinished(i)) break;
    ReportFinished(*job, reported, pipeline.CompletedThrough());
    if (job->stopRequested) break;
  }
  pipeline.LaneDone(lane);
}

// The lanes besides the calling thread's, each with a reader of its own.
struct LaneReaders {
  std::vector<std::unique_ptr<ZipReader>> readers;  // of lanes 1, 2, ...
  int32_t total = 0;
  const std::string* destinationFolder = nullptr;
};

void RunLane(void* context, WritePipeline& pipeline, int32_t lane) {
  LaneReaders& lanesOf = *static_cast<LaneReaders*>(context);
  int32_t unused = 0;
  HandOverEntries(nullptr, *lanesOf.readers[static_cast<size_t>(lane - 1)], pipeline, lane,
                  lanesOf.total, *lanesOf.destinationFolder, unused);
}

// After the threads ended: what the journal holds stays (the extraction
// completed, or a stop kept what was reported), its backups left to the
// session to remove, or goes back.
void KeepOrUndo(bool keep, std::unique_ptr<InstallJournal> journal,
                const std::string& destinationFolder, ExtractionSession& session,
                ExtractionFailure& failure) {
  if (keep) {
    journal->Commit();
    session.KeepForRemoval(std::move(journal));
    return;
  }
  UndoLeft left;
  journal->RollBack(left);
  failure.unrestored = std::move(left.unrestored);
  failure.unremoved = std::move(left.unremoved);
  if (!failure.unrestored.empty() || !failure.unremoved.empty()) {
    failure.backupFolder = EntryTarget(destinationFolder, InstallJournal::kBackupFolderName);
  }
}

int32_t RunEntries(ExtractionJob& job, ZipReader& reader, const std::string& archivePath,
                   uint64_t dataBytes, const std::string& destinationFolder,
                   std::unique_ptr<InstallJournal> journal, ExtractionSession& session,
                   ExtractionFailure& failure) {
  // A sink that may stop is waited for at every entry: more lanes would
  // only wait too. A reader that cannot be opened makes a lane fewer.
  LaneReaders lanes;
  lanes.total = job.totalEntries;
  lanes.destinationFolder = &destinationFolder;
  const int32_t wanted =
      job.sinkMayStop ? 1 : WritePipeline::LaneCount(dataBytes, job.totalEntries);
  while (static_cast<int32_t>(lanes.readers.size()) + 1 < wanted) {
    auto laneReader = std::make_unique<ZipReader>();
    if (!laneReader->OpenArchive(archivePath)) break;
    lanes.readers.push_back(std::move(laneReader));
  }
  WritePipeline pipeline(*journal, static_cast<int32_t>(lanes.readers.size()) + 1, &RunLane,
                         &lanes);
  session.Attach(&pipeline);
  int32_t reported = 0;
  HandOverEntries(&job, reader, pipeline, 0, job.totalEntries, destinationFolder, reported);
  // The other lanes' last entries are reported as they finish.
  while (!job.stopRequested && reported < job.totalEntries && pipeline.WaitFinished(reported)) {
    ReportFinished(job, reported, pipeline.CompletedThrough());
  }
  // Everything handed over is finished before the last reports, so that
  // the closing report finds every file written, closed and in place.
  pipeline.Finish();
  session.Attach(nullptr);
  // A request that came once every entry was in place still undoes them.
  if (session.CancelRequested()) pipeline.Cancel();
  const int32_t failed = pipeline.Finish();
  // The other lanes' threads have ended: their readers close now, so that
  // the closing report finds the archive held by nobody and may delete it.
  lanes.readers.clear();
  failure.cause = failed >= 0 ? pipeline.FailureCause() : FileFailure::kNone;
  if (failed >= 0 && failure.cause != FileFailure::kCancelled) {
    const ZipEntryInfo* entry = reader.GetEntry(failed);
    if (entry != nullptr) failure.target = EntryTarget(destinationFolder, entry->entryName);
  }
  // A stop keeps entries 0 … k alone: a kept file of a later entry, given
  // the payload's attributes and times in advance, gets its own back, and
  // a replaced one, moved aside in advance, its name.
  if (job.stopRequested && failed < 0) {
    std::unordered_set<std::string> later;
    for (int32_t i = reported; i < job.totalEntries; ++i) {
      const ZipEntryInfo* entry = reader.GetEntry(i);
      if (entry != nullptr) later.insert(EntryTarget(destinationFolder, entry->entryName));
    }
    journal->GiveBackUnwritten(later);
  }
  KeepOrUndo(failed < 0, std::move(journal), destinationFolder, session, failure);
  ReportFinished(job, reported, failed >= 0 ? failed : pipeline.CompletedThrough());
  if (job.stopRequested && failed < 0) {
    reader.CloseArchive();
    return 1;
  }
  // A cancel that came once every entry was in place reports no 100.
  const int32_t completed = std::min(failed, std::max(job.totalEntries - 1, 0));
  return failed >= 0 ? Finish(job, &reader, 0, completed)
                     : Finish(job, &reader, 1, job.totalEntries);
}

int32_t RunExtraction(ExtractionJob& job, const std::string& archivePath,
                      const std::string& destinationFolder, ExtractionSession& session,
                      ExtractionFailure& failure) {
  if (!PathExists(archivePath)) {
    UndoLeft left;  // stays recorded for the next extraction into the folder
    session.UndoPreparation(left);
    return Finish(job, nullptr, -1, 0);
  }
  PreparedDestination prepared = session.TakePrepared(destinationFolder);
  if (prepared.journal == nullptr) {
    failure = std::move(prepared.failure);
    return Finish(job, nullptr, 0, 0);
  }
  std::unique_ptr<InstallJournal> journal = std::move(prepared.journal);
  const auto fail = [&](ZipReader* reader) {
    KeepOrUndo(false, std::move(journal), destinationFolder, session, failure);
    return Finish(job, reader, 0, 0);
  };
  if (!IsZipFile(archivePath)) return fail(nullptr);
  auto reader = std::make_unique<ZipReader>();
  if (!reader->OpenArchive(archivePath)) return fail(reader.get());

  int32_t counted = 0;
  uint64_t dataBytes = 0;  // what the entries hold once inflated
  for (const ZipEntryInfo* entry; (entry = reader->GetEntry(counted)) != nullptr; ++counted) {
    dataBytes += entry->dataSize;
  }
  job.totalEntries = counted;
  // An entry the directory lists but that cannot be read makes the archive
  // damaged: nothing of it is extracted.
  if (counted < reader->EntryCount()) return fail(reader.get());
  return RunEntries(job, *reader, archivePath, dataBytes, destinationFolder, std::move(journal),
                    session, failure);
}

}  // namespace

int32_t ExtractArchiveWithSink(const char* archivePath, const char* destinationFolder,
                               ProgressSink sink, const ZipControl* control, void* sinkContext,
                               ExtractionFailure* failure, bool sinkMayStop,
                               ExtractionSession* session) {
  if (archivePath == nullptr || destinationFolder == nullptr) return -1;
  ExtractionJob job;
  job.sinkMayStop = sinkMayStop;
  job.zipControl = control;
  job.progressSink = sink;
  job.sinkContext = sinkContext;
  ExtractionFailure found;
  ExtractionSession ownSession;
  const int32_t result = RunExtraction(job, archivePath, destinationFolder,
                                       session != nullptr ? *session : ownSession, found);
  if (failure != nullptr) *failure = result == 0 ? found : ExtractionFailure{};
  return result;
}

std::string EntryTarget(const std::string& destinationFolder, const std::string& entryName) {
  std::string target = TargetPrefix(destinationFolder);
  AppendEntryName(target, entryName);
  return target;
}

bool IsZipFile(const std::string& path) {
  ArchiveFile file;
  if (!file.Open(path)) return false;
  unsigned char head[kQuickCheckSize];
  size_t got = 0;
  if (!file.ReadAt(0, head, sizeof(head), got) || got != sizeof(head)) return false;
  if (head[0] != 0x50 || head[1] != 0x4B || head[2] != 0x03 || head[3] != 0x04) return false;
  const uint32_t raw = static_cast<uint32_t>(head[24]) | (static_cast<uint32_t>(head[25]) << 8) |
                       (static_cast<uint32_t>(head[26]) << 16) |
                       (static_cast<uint32_t>(head[27]) << 24);
  return static_cast<int32_t>(raw) >= 1;
}

// A network path's first levels, "\\", "\\server\" and "\\server\share\", are
// its root, as "C:\" is a drive's: no folders to make, and none the system
// says exist.
bool CreateFolderPath(const std::string& path, std::vector<std::string>* created) {
  std::string full = path;
  if (!EndsWithBackslash(full)) full += '\\';
  const bool network = full.size() >= 2 && full[0] == '\\' && full[1] == '\\';
  size_t separators = 0;
  std::string prefix;
  for (size_t i = 0; i < full.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(full[i]);
    if (IsLeadByte936(byte) && i + 1 < full.size()) {
      ++i;
      continue;
    }
    if (byte != '\\') continue;
    if (network && ++separators <= 4) continue;
    prefix.assign(full, 0, i + 1);
    if (PathExists(prefix)) continue;
    if (!CreateFolder(prefix)) return false;
    if (created != nullptr) created->push_back(prefix);
  }
  return true;
}
