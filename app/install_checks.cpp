#include "app/install_checks.h"

#include "extract/extract_archive.h"
#include "extract/zip_reader.h"
#include "platform/lead_byte.h"

namespace {

bool SameVolume(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const unsigned char x = static_cast<unsigned char>(a[i]);
    const unsigned char y = static_cast<unsigned char>(b[i]);
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    if (lower(x) != lower(y)) return false;
  }
  return true;
}

void Judge(const VolumeSpace& volume, uint64_t needed, std::vector<SpaceShortfall>& shortfalls) {
  if (volume.known && needed > volume.available) {
    shortfalls.push_back(SpaceShortfall{volume.volume, needed, volume.available});
  }
}

}  // namespace

PayloadFacts ReadPayloadFacts(const unsigned char* bytes, size_t size) {
  PayloadFacts facts;
  ZipReader reader;
  if (!reader.OpenArchiveBytes(bytes, size)) return facts;
  facts.read = true;
  facts.archiveSize = size;
  for (int32_t i = 0;; ++i) {
    const ZipEntryInfo* entry = reader.GetEntry(i);
    if (entry == nullptr) break;
    const bool isFolder = (entry->fileAttributes & kAttributeDirectory) != 0;
    facts.entries.push_back(
        PayloadEntry{entry->entryName, isFolder ? 0 : entry->dataSize, isFolder});
    facts.totalSize += facts.entries.back().size;
  }
  return facts;
}

DepthVerdict CheckFolderDepth(const std::string& installFolder,
                              const std::vector<PayloadEntry>& entries, FolderExists folderExists) {
  DepthVerdict verdict;
  // How far each target stays below its limit; the least margin decides.
  size_t leastMargin = SIZE_MAX;
  const auto consider = [&](const std::string& target, bool isFolder) {
    const size_t limit = TargetLimit(isFolder);
    const size_t margin = target.size() < limit ? limit - target.size() : 0;
    if (margin >= leastMargin) return;
    // An existing folder is not created again. Asked last: it asks the
    // system.
    if (isFolder && folderExists != nullptr && folderExists(target)) return;
    leastMargin = margin;
    verdict.longestTarget = target;
    verdict.limit = limit;
  };
  // The installation folder is made as a folder target ending in a
  // backslash.
  consider(EntryTarget(installFolder, ""), true);
  for (const PayloadEntry& entry : entries) {
    consider(EntryTarget(installFolder, entry.name), entry.isFolder);
  }
  verdict.fits = leastMargin > 0;
  return verdict;
}

std::vector<SpaceShortfall> FindSpaceShortfalls(uint64_t stagingBytes,
                                                const VolumeSpace& stagingVolume,
                                                uint64_t installBytes, uint64_t replacedBytes,
                                                const VolumeSpace& installVolume) {
  const uint64_t productBytes = installBytes > replacedBytes ? installBytes - replacedBytes : 0;
  std::vector<SpaceShortfall> shortfalls;
  if (stagingVolume.known && installVolume.known &&
      SameVolume(stagingVolume.volume, installVolume.volume)) {
    Judge(installVolume, stagingBytes + productBytes, shortfalls);
    return shortfalls;
  }
  Judge(installVolume, productBytes, shortfalls);
  Judge(stagingVolume, stagingBytes, shortfalls);
  return shortfalls;
}

uint64_t MegabytesUp(uint64_t bytes) { return bytes / 1048576 + (bytes % 1048576 != 0 ? 1 : 0); }
uint64_t MegabytesDown(uint64_t bytes) { return bytes / 1048576; }

std::string ParentFolder(const std::string& path) {
  size_t end = path.size();
  // The position after each separating backslash, the last two kept.
  size_t last = std::string::npos;
  size_t beforeLast = std::string::npos;
  for (size_t i = 0; i < end; ++i) {
    const unsigned char byte = static_cast<unsigned char>(path[i]);
    if (IsLeadByte936(byte) && i + 1 < end) {
      ++i;
      continue;
    }
    if (byte == '\\') {
      beforeLast = last;
      last = i + 1;
    }
  }
  // A trailing backslash ends the path itself, not its parent.
  const size_t cut = last == end ? beforeLast : last;
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}
