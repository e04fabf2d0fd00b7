#include "extract/extract_archive.h"

#include <memory>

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

// Hands every entry to the pipeline in order, reading and checking each
// file's data on this thread. Returns the index of an entry that failed
// here (-1 when none did); a stop request or a failure in the pipeline
// ends the walk as well.
int32_t HandOverEntries(ExtractionJob& job, ZipReader& reader, WritePipeline& pipeline,
                        const std::string& destinationFolder, int32_t& reported) {
  std::string target = TargetPrefix(destinationFolder);
  const size_t prefixLength = target.size();
  for (int32_t i = 0; i < job.totalEntries; ++i) {
    if (!pipeline.Admit(i)) return -1;
    const ZipEntryInfo* entry = reader.GetEntry(i);
    if (entry == nullptr) return i;
    target.resize(prefixLength);
    AppendEntryName(target, entry->entryName);
    if ((entry->fileAttributes & kAttributeDirectory) != 0) {
      pipeline.HandOverFolder(i, target);
    } else {
      if (target.size() >= ZipReader::kNameBufferSize) return i;
      pipeline.HandOverFile(i, target, *entry);
      const bool read = reader.ReadEntryData(i, pipeline.DataSink());
      pipeline.EndFile(read);
      if (!read) return i;
    }
    // A sink that may stop must find, at this entry's report, nothing of a
    // later entry begun: the next is handed over only after the report.
    if (job.sinkMayStop && !pipeline.WaitFinished(i)) return -1;
    ReportFinished(job, reported, pipeline.CompletedThrough());
    if (job.stopRequested) return -1;
  }
  return -1;
}

int32_t RunEntries(ExtractionJob& job, ZipReader& reader, const std::string& destinationFolder,
                   ExtractionFailure& failure) {
  WritePipeline pipeline;
  int32_t reported = 0;
  int32_t failed = HandOverEntries(job, reader, pipeline, destinationFolder, reported);
  // Found here: the archive's directory or data, or a name too long.
  failure.cause = failed >= 0 ? FileFailure::kOther : FileFailure::kNone;
  // Everything handed over is finished before the last reports, so that
  // the closing report finds every file written, closed and in place.
  const int32_t failedInPipeline = pipeline.Finish();
  if (failedInPipeline >= 0 && (failed < 0 || failedInPipeline <= failed)) {
    failed = failedInPipeline;
    failure.cause = pipeline.FailureCause();
  }
  if (failed >= 0) {
    const ZipEntryInfo* entry = reader.GetEntry(failed);
    if (entry != nullptr) failure.target = EntryTarget(destinationFolder, entry->entryName);
  }
  ReportFinished(job, reported, failed >= 0 ? failed : pipeline.CompletedThrough());
  if (job.stopRequested) {
    reader.CloseArchive();
    return 1;
  }
  return failed >= 0 ? Finish(job, &reader, 0, failed) : Finish(job, &reader, 1, job.totalEntries);
}

int32_t RunExtraction(ExtractionJob& job, const std::string& archivePath,
                      const std::string& destinationFolder, ExtractionFailure& failure) {
  if (!PathExists(archivePath)) return Finish(job, nullptr, -1, 0);
  if (!PathExists(destinationFolder) && !CreateFolderPath(destinationFolder)) {
    failure.cause = LastFileFailure();
    failure.target = destinationFolder;
    return Finish(job, nullptr, 0, 0);
  }
  if (!IsZipFile(archivePath)) return Finish(job, nullptr, 0, 0);
  auto reader = std::make_unique<ZipReader>();
  if (!reader->OpenArchive(archivePath)) return Finish(job, reader.get(), 0, 0);

  int32_t counted = 0;
  while (reader->GetEntry(counted) != nullptr) ++counted;
  job.totalEntries = counted;
  // An entry the directory lists but that cannot be read makes the archive
  // damaged: nothing of it is extracted.
  if (counted < reader->EntryCount()) return Finish(job, reader.get(), 0, 0);
  return RunEntries(job, *reader, destinationFolder, failure);
}

}  // namespace

int32_t ExtractArchiveWithSink(const char* archivePath, const char* destinationFolder,
                               ProgressSink sink, const ZipControl* control, void* sinkContext,
                               ExtractionFailure* failure, bool sinkMayStop) {
  if (archivePath == nullptr || destinationFolder == nullptr) return -1;
  ExtractionJob job;
  job.sinkMayStop = sinkMayStop;
  job.zipControl = control;
  job.progressSink = sink;
  job.sinkContext = sinkContext;
  ExtractionFailure found;
  const int32_t result = RunExtraction(job, archivePath, destinationFolder, found);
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

bool CreateFolderPath(const std::string& path) {
  std::string full = path;
  if (!EndsWithBackslash(full)) full += '\\';
  std::string prefix;
  for (size_t i = 0; i < full.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(full[i]);
    if (IsLeadByte936(byte) && i + 1 < full.size()) {
      ++i;
      continue;
    }
    if (byte != '\\') continue;
    prefix.assign(full, 0, i + 1);
    if (!PathExists(prefix) && !CreateFolder(prefix)) return false;
  }
  return true;
}
