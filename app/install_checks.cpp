#include "app/install_checks.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "extract/crc/zip_crc32.h"
#include "extract/extract_archive.h"
#include "extract/install_journal.h"
#include "extract/zip_entry_rules.h"
#include "extract/zip_reader.h"
#include "platform/lead_byte.h"
#include "platform/name_key.h"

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

// Splits an entry's name, a folder's trailing separator ignored, into the
// folder that holds it ("" or ending in a separator) and its last name. "/"
// and "\\" both separate, as they do in the target.
void SplitEntryName(const std::string& name, std::string& folder, std::string& leaf) {
  // The positions after the last two separators.
  size_t afterLast = 0;
  size_t afterBeforeLast = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(name[i]);
    if (IsLeadByte936(byte) && i + 1 < name.size()) {
      ++i;
    } else if (byte == '/' || byte == '\\') {
      afterBeforeLast = afterLast;
      afterLast = i + 1;
    }
  }
  const bool trailing = afterLast == name.size() && afterLast > 0;
  const size_t begin = trailing ? afterBeforeLast : afterLast;
  const size_t end = trailing ? name.size() - 1 : name.size();
  folder = name.substr(0, begin);
  leaf = name.substr(begin, end - begin);
}

// The listings of the payload's folders below the installation folder, each
// taken at most once, and only where its parent's listing shows it.
class FolderSurvey {
 public:
  struct Folder {
    bool listed = false;                                // a folder, listed; else it holds nothing
    std::unordered_map<std::string, ListedItem> items;  // by WindowsNameKey
  };

  FolderSurvey(const std::string& installFolder, const ListFolder& list,
               std::vector<std::string>& clashes, std::vector<std::string>& linked)
      : installFolder_(installFolder), list_(list), clashes_(clashes), linked_(linked) {}

  // Notes target as a clash, once.
  void Clash(const std::string& relative) {
    std::string target = EntryTarget(installFolder_, relative);
    if (clashSeen_.insert(WindowsNameKey(target)).second) clashes_.push_back(std::move(target));
  }

  // The folder at relative ("" for the installation folder, else ending in
  // a separator).
  const Folder& At(const std::string& relative) {
    const std::string key = WindowsNameKey(relative);
    auto known = folders_.find(key);
    if (known != folders_.end()) return known->second;
    Folder folder;
    if (relative.empty() || IsListedFolder(relative)) Fill(relative, folder);
    // Elements of an unordered_map keep their place when it grows.
    return folders_.emplace(key, std::move(folder)).first->second;
  }

  // The existing folder below the installation folder (relative, ending
  // in a separator) in which the extraction of entry makes or replaces
  // something; empty when there is none. A file goes into its own folder;
  // a folder that is missing is made in its nearest existing level, with
  // any levels between. Asks only for listings that Find has taken.
  std::string WrittenInto(const PayloadEntry& entry, bool exists) {
    if (entry.isFolder && exists) return std::string();
    std::string parent, leaf;
    SplitEntryName(entry.name, parent, leaf);
    if (entry.isFolder) {
      while (!parent.empty() && !At(parent).listed) {
        const std::string level = parent;
        SplitEntryName(level, parent, leaf);
      }
    } else if (!parent.empty() && !At(parent).listed) {
      return std::string();  // no folder to write into: the engine meets that
    }
    return parent;
  }

  // Whether the parent's listing names relative's last name (a file or a
  // folder).
  const ListedItem* Find(const std::string& relative) {
    std::string parent, leaf;
    SplitEntryName(relative, parent, leaf);
    const Folder& folder = At(parent);
    const auto item = folder.items.find(WindowsNameKey(leaf));
    return item == folder.items.end() ? nullptr : &item->second;
  }

 private:
  // A file where a folder of the payload's tree goes stops the extraction
  // as surely as one where a folder entry goes.
  bool IsListedFolder(const std::string& relative) {
    const ListedItem* item = Find(relative);
    if (item != nullptr && !item->isFolder) Clash(relative);
    // At is asked once per folder: each link is named once.
    if (item != nullptr && item->isFolder && item->isLink) {
      linked_.push_back(EntryTarget(installFolder_, relative));
    }
    return item != nullptr && item->isFolder;
  }

  void Fill(const std::string& relative, Folder& folder) {
    std::vector<ListedItem> items;
    folder.listed = list_(EntryTarget(installFolder_, relative), items);
    for (ListedItem& item : items) {
      if (item.name == "." || item.name == "..") continue;
      std::string key = WindowsNameKey(item.name);
      folder.items.emplace(std::move(key), std::move(item));
    }
  }

  const std::string& installFolder_;
  const ListFolder& list_;
  std::vector<std::string>& clashes_;
  std::vector<std::string>& linked_;
  std::unordered_set<std::string> clashSeen_;  // by WindowsNameKey
  std::unordered_map<std::string, Folder> folders_;
};

}  // namespace

ExistingTargets SurveyTargets(const std::string& installFolder,
                              const std::vector<PayloadEntry>& entries, const ListFolder& list) {
  ExistingTargets found;
  FolderSurvey survey(installFolder, list, found.clashes, found.linked);
  if (!survey.At("").listed) return found;
  found.folders.insert(EntryTarget(installFolder, ""));
  std::unordered_set<std::string> filesFound;    // by WindowsNameKey
  std::unordered_set<std::string> writtenFound;  // by WindowsNameKey
  // A name the payload gives twice is written twice: its file is never kept.
  std::unordered_map<std::string, int> named;  // by WindowsNameKey
  for (const PayloadEntry& entry : entries) ++named[WindowsNameKey(entry.name)];
  // The files that may be kept, by their index in found.files, with the
  // folder each is in: tried at the click only if something else is
  // written there.
  std::vector<std::pair<size_t, std::string>> mayKeep;
  for (const PayloadEntry& entry : entries) {
    const ListedItem* item = survey.Find(entry.name);
    std::string written = survey.WrittenInto(entry, item != nullptr);
    bool keepable = false;
    if (item != nullptr && entry.isFolder != item->isFolder) survey.Clash(entry.name);
    // Anything at a folder's target keeps the engine from creating it.
    if (item != nullptr && entry.isFolder) {
      found.folders.insert(EntryTarget(installFolder, entry.name));
    } else if (item != nullptr && !item->isFolder) {
      std::string target = EntryTarget(installFolder, entry.name);
      if (filesFound.insert(WindowsNameKey(target)).second) {
        // The name as the folder spells it, which a restored file keeps.
        std::string parent, leaf;
        SplitEntryName(entry.name, parent, leaf);
        std::string onDisk = target.substr(0, target.size() - leaf.size()) + item->name;
        const bool eligible = named[WindowsNameKey(entry.name)] == 1 && onDisk == target;
        const KeepFacts keep = KeepFactsOf(entry.size, entry.crc32, entry.creationTime,
                                           entry.accessTime, entry.writeTime, eligible);
        keepable = eligible && !item->isLink && item->size == entry.size && !written.empty();
        if (keepable) mayKeep.emplace_back(found.files.size(), written);
        found.files.push_back(
            ExistingFile{std::move(target), item->size, std::move(onDisk), keep, {}});
      }
    }
    if (!keepable && !written.empty() && writtenFound.insert(WindowsNameKey(written)).second) {
      found.writtenInto.push_back(EntryTarget(installFolder, written));
    }
  }
  for (const auto& [index, folder] : mayKeep) {
    if (writtenFound.count(WindowsNameKey(folder)) == 0) {
      found.files[index].untriedFolder = EntryTarget(installFolder, folder);
    }
  }
  return found;
}

uint64_t BytesOnDisk(uint64_t size, uint64_t clusterBytes) {
  if (clusterBytes == 0 || size % clusterBytes == 0) return size;
  return size + (clusterBytes - size % clusterBytes);
}

uint64_t InstalledBytesOnDisk(const std::vector<PayloadEntry>& entries, uint64_t clusterBytes) {
  uint64_t bytes = clusterBytes;            // the installation folder
  std::unordered_set<std::string> folders;  // keys of folders, each ending in "\\"
  for (const PayloadEntry& entry : entries) {
    bytes += BytesOnDisk(entry.size, clusterBytes);
    // The key holds a "\\" byte exactly where the name separates.
    const std::string key = WindowsNameKey(entry.name);
    for (size_t i = 0; i < key.size(); ++i) {
      if (key[i] == '\\' && folders.insert(key.substr(0, i + 1)).second) {
        bytes += clusterBytes;
      }
    }
  }
  return bytes;
}

uint64_t ExistingFolderBytesOnDisk(const ExistingTargets& existing, uint64_t clusterBytes) {
  return existing.folders.size() * clusterBytes;
}

bool MatchesChecksum(const unsigned char* bytes, size_t size, const unsigned char* checksum,
                     size_t checksumSize) {
  if (checksum == nullptr || checksumSize != 4) return false;
  unsigned long crc = 0;
  constexpr size_t kPart = 1u << 30;  // the length is an unsigned int
  for (size_t done = 0; done < size; done += kPart) {
    crc = ZipCrc32(crc, bytes + done, static_cast<unsigned int>(std::min(size - done, kPart)));
  }
  const uint32_t recorded = checksum[0] | (checksum[1] << 8) | (checksum[2] << 16) |
                            (static_cast<uint32_t>(checksum[3]) << 24);
  return static_cast<uint32_t>(crc) == recorded;
}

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
    facts.entries.push_back(PayloadEntry{entry->entryName, isFolder ? 0 : entry->dataSize, isFolder,
                                         entry->crc32, entry->creationTime, entry->accessTime,
                                         entry->writeTime});
    facts.totalSize += facts.entries.back().size;
  }
  return facts;
}

DepthVerdict CheckFolderDepth(const std::string& installFolder,
                              const std::vector<PayloadEntry>& entries, FolderExists folderExists) {
  DepthVerdict verdict;
  // How far each target stays below its limit; the least margin decides.
  size_t leastMargin = SIZE_MAX;
  const auto consider = [&](const std::string& target, bool isFolder, bool made = false) {
    const size_t limit = TargetLimit(isFolder);
    const size_t margin = target.size() < limit ? limit - target.size() : 0;
    if (margin >= leastMargin) return;
    // An existing folder is not created again. Asked last: it asks the
    // system.
    if (isFolder && !made && folderExists != nullptr && folderExists(target)) return;
    leastMargin = margin;
    verdict.longestTarget = target;
    verdict.limit = limit;
  };
  // The installation folder is made as a folder target ending in a
  // backslash.
  consider(EntryTarget(installFolder, ""), true);
  // The folder that keeps what the installation replaces, made every time,
  // and its journal.
  consider(EntryTarget(installFolder, std::string(kBackupFolderName) + "\\"), true, true);
  consider(EntryTarget(installFolder,
                       std::string(kBackupFolderName) + "\\" + InstallJournal::kJournalName),
           false);
  for (const PayloadEntry& entry : entries) {
    consider(EntryTarget(installFolder, entry.name), entry.isFolder);
  }
  verdict.fits = leastMargin > 0;
  return verdict;
}

std::vector<SpaceShortfall> FindSpaceShortfalls(uint64_t stagingBytes,
                                                const VolumeSpace& stagingVolume,
                                                uint64_t installBytes, uint64_t existingFolderBytes,
                                                const VolumeSpace& installVolume) {
  const uint64_t productBytes =
      installBytes > existingFolderBytes ? installBytes - existingFolderBytes : 0;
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
