#include "extract/kept_file.h"

#include <memory>

#include "extract/crc/zip_crc32.h"
#include "extract/zip_entry_info.h"
#include "extract/zip_reader.h"

namespace {

// A file with no attributes reads as FILE_ATTRIBUTE_NORMAL, or as none.
uint32_t Normalised(uint32_t attributes) { return attributes == 0 ? kAttributeNormal : attributes; }

}  // namespace

KeepFacts KeepFactsOf(uint64_t size, uint32_t crc32, uint64_t creationTime, uint64_t accessTime,
                      uint64_t writeTime, bool eligible) {
  KeepFacts keep;
  keep.eligible = eligible;
  keep.size = size;
  keep.crc32 = crc32;
  keep.wanted = FileState{kAttributeNormal, creationTime, accessTime, writeTime};
  return keep;
}

bool MayKeep(const KeepFacts& keep, const HeldFileFacts& facts) {
  return keep.eligible && !facts.link && facts.links == 1 && facts.size == keep.size;
}

// Rounds of the extraction's own size, and no more than the size found:
// the handle shares no writing (another program's running file is read as
// the click finds it), so a read that looks for the end would only cost
// another call.
KeepVerdict CheckContent(ReplacedFile& file, const KeepFacts& keep, HeldFileFacts& facts,
                         const std::function<bool()>& stop) {
  if (!file.ReadFacts(facts) || !MayKeep(keep, facts)) return KeepVerdict::kReplace;
  const size_t round = keep.size < ZipReader::kWriteBufferSize ? static_cast<size_t>(keep.size)
                                                               : ZipReader::kWriteBufferSize;
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[round > 0 ? round : 1]);
  unsigned long crc = 0;
  for (uint64_t read = 0; read < keep.size;) {
    if (stop && stop()) return KeepVerdict::kStopped;
    const uint64_t left = keep.size - read;
    size_t got = 0;
    if (!file.Read(buffer.get(), left < round ? static_cast<size_t>(left) : round, got) ||
        got == 0) {
      return KeepVerdict::kReplace;  // shorter than it said
    }
    read += got;
    crc = ZipCrc32(crc, buffer.get(), static_cast<unsigned>(got));
  }
  return static_cast<uint32_t>(crc) == keep.crc32 ? KeepVerdict::kKeep : KeepVerdict::kReplace;
}

bool StateDiffers(const FileState& now, const FileState& wanted) {
  // A time the system does not keep (0) cannot differ.
  const auto differs = [](uint64_t have, uint64_t want) {
    return want != 0 && have != 0 && have != want;
  };
  return Normalised(now.attributes) != Normalised(wanted.attributes) ||
         differs(now.creationTime, wanted.creationTime) ||
         differs(now.accessTime, wanted.accessTime) || differs(now.writeTime, wanted.writeTime);
}
