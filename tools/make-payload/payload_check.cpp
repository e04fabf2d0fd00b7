#include "tools/make-payload/payload_check.h"

#include <unzip.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>

#include "app/install_checks.h"
#include "app/install_plan.h"
#include "extract/extract_archive.h"
#include "extract/zip_entry_info.h"
#include "extract/zip_entry_rules.h"
#include "extract/zip_reader.h"
#include "platform/lead_byte.h"
#include "platform/name_key.h"
#include "tools/make-payload/cp936.h"
#include "tools/make-payload/payload_limits.h"

namespace {

constexpr uint32_t kFlagUtf8Names = 0x800;
constexpr char kNullDevice[] = "/dev/null";

// An entry as the central directory records it.
struct RawEntry {
  std::string name;
  uint64_t nameLength = 0;  // may exceed name.size() for overlong names
  uint32_t flags = 0;
  uint32_t method = 0;
};

// A name as Windows shows it: code page 936 read into UTF-8, bytes that are
// not code page 936 as \xNN.
std::string Shown(const std::string& name) {
  std::string utf8;
  if (Cp936ToUtf8(name, &utf8)) return utf8;
  std::string shown;
  for (unsigned char byte : name) {
    char escaped[5];
    std::snprintf(escaped, sizeof(escaped), "\\x%02X", byte);
    shown += byte >= 0x20 && byte < 0x7F ? std::string(1, static_cast<char>(byte)) : escaped;
  }
  return shown;
}

std::string Quoted(const std::string& name) { return "\"" + Shown(name) + "\""; }

// Where each level of a name ends: the offsets of its separators, "/" or
// "\\" but not the second byte of a two-byte character.
std::vector<size_t> SeparatorOffsets(const std::string& name) {
  std::vector<size_t> offsets;
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(name[i]);
    if (IsLeadByte936(byte) && i + 1 < name.size()) {
      ++i;
    } else if (byte == '/' || byte == '\\') {
      offsets.push_back(i);
    }
  }
  return offsets;
}

bool EndsWithSeparator(const std::string& name) {
  const std::vector<size_t> offsets = SeparatorOffsets(name);
  return !offsets.empty() && offsets.back() + 1 == name.size();
}

// The name as Windows compares paths: its characters in the one case the
// file system compares ("Ａ" and "ａ", "Σ" and "σ", "Д" and "д" are one name
// on NTFS, not only ASCII letters), "\\" between levels, no separator at the
// end; the installer's own rule. Names that are not code page 936 are
// reported on their own; their key is equal to no other name's.
std::string WindowsKey(const std::string& name) {
  std::string key = WindowsNameKey(name);
  while (!key.empty() && key.back() == '\\') key.pop_back();
  return key;
}

// Where each level of a key ends.
std::vector<size_t> KeySeparators(const std::string& key) {
  std::vector<size_t> offsets;
  for (size_t i = 0; i < key.size(); ++i) {
    if (key[i] == '\\') offsets.push_back(i);
  }
  return offsets;
}

bool ReadRawEntries(const std::string& path, std::vector<RawEntry>* entries, bool* complete) {
  unzFile zip = unzOpen64(path.c_str());
  if (zip == nullptr) return false;
  unz_global_info64 global{};
  unzGetGlobalInfo64(zip, &global);
  int result = unzGoToFirstFile(zip);
  for (; result == UNZ_OK; result = unzGoToNextFile(zip)) {
    unz_file_info64 info{};
    char name[ZipReader::kNameBufferSize] = {};
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK) {
      break;
    }
    RawEntry entry;
    entry.nameLength = info.size_filename;
    entry.name.assign(name, info.size_filename < sizeof(name) ? info.size_filename : sizeof(name));
    entry.flags = static_cast<uint32_t>(info.flag);
    entry.method = static_cast<uint32_t>(info.compression_method);
    entries->push_back(entry);
    // With a count of exactly 0xFFFF the dependency would walk on past the
    // last record (where 64-bit records may count more): the engine reads
    // as many entries as the directory counts.
    if (entries->size() == global.number_entry) {
      result = UNZ_END_OF_LIST_OF_FILE;
      break;
    }
  }
  *complete = result == UNZ_END_OF_LIST_OF_FILE && entries->size() == global.number_entry;
  unzClose(zip);
  return true;
}

// Why the installer's quick archive check says no.
std::string QuickCheckProblem(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string head(1 << 16, '\0');
  in.read(&head[0], static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  const size_t first = head.find("PK\x03\x04");
  if (first != std::string::npos && first > 0) {
    return "archive: " + std::to_string(first) +
           " bytes come before the first local header; the installer's archive check refuses "
           "an archive that does not begin with one (a self-extracting stub or a prefix?)";
  }
  return "archive: the installer's archive check refuses it: it does not begin with a local "
         "header whose first entry the check accepts";
}

std::string WindowsNameText(WindowsNameFault fault) {
  const std::string refused = "; the installer refuses the whole archive";
  switch (fault) {
    case WindowsNameFault::kReservedDevice:
      return "a level is a device name of Windows (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, in "
             "any case, with or without an extension): Windows would open the device, not a "
             "file" +
             refused;
    case WindowsNameFault::kTrailingDotOrSpace:
      return "a level ends in a dot or a space, which Windows drops: the file would be created "
             "under another name" +
             refused;
    case WindowsNameFault::kControlByte:
      return "the name holds a control character (a byte below 0x20), which Windows refuses in "
             "names" +
             refused;
    case WindowsNameFault::kReservedCharacter:
      return "the name holds one of < > : \" | ? *, which Windows refuses in names" + refused;
    case WindowsNameFault::kBackupFolder:
      return std::string("the name begins with ") + kBackupFolderName +
             ", the folder where an installation keeps the files it replaces until it "
             "completes" +
             refused;
    case WindowsNameFault::kNone:
      break;
  }
  return {};
}

std::string RecordFaultText(EntryRecordFault fault, const RawEntry& raw) {
  switch (fault) {
    case EntryRecordFault::kNameTooLong:
      return "the name has " + std::to_string(raw.nameLength) +
             " bytes; the installer takes at most " + std::to_string(kMaxEntryNameBytes) +
             " and refuses the whole archive";
    case EntryRecordFault::kUnsafeName:
      return "the installer refuses the name (a \"..\" level, a drive letter or \":\", a leading "
             "separator or a zero byte) and with it the whole archive";
    case EntryRecordFault::kWindowsName:
      return WindowsNameText(CheckWindowsName(raw.name.data(), raw.name.size()));
    case EntryRecordFault::kEncrypted:
      return "the entry is encrypted; the installer cannot extract it and refuses the whole "
             "archive";
    case EntryRecordFault::kUnsupportedMethod:
      return "compression method " + std::to_string(raw.method) +
             "; the installer extracts only stored (0) and deflate (8) and refuses the whole "
             "archive";
    case EntryRecordFault::kNone:
      break;
  }
  return {};
}

class Checker {
 public:
  explicit Checker(std::vector<std::string>* problems) : problems_(problems) {}

  void Check(const std::string& path) {
    if (!IsZipFile(path)) {
      problems_->push_back(QuickCheckProblem(path));
      return;
    }
    std::vector<RawEntry> raw;
    bool complete = false;
    if (!reader_.OpenArchive(path) || !ReadRawEntries(path, &raw, &complete)) {
      problems_->push_back("archive: the installer's reader cannot read its central directory");
      return;
    }
    if (!complete) {
      problems_->push_back("archive: the installer's reader cannot walk past entry " +
                           std::to_string(raw.size()) + " of the " +
                           std::to_string(reader_.EntryCount()) + " its directory lists");
    }
    // An archive whose count wrapped is judged by the records walked.
    const uint64_t bytes =
        static_cast<uint64_t>(std::ifstream(path, std::ios::binary | std::ios::ate).tellg());
    for (const std::string& limit :
         CheckPayloadLimits(bytes, std::max<uint64_t>(raw.size(), reader_.EntryCount()))) {
      problems_->push_back(limit);
    }
    for (size_t i = 0; i < raw.size(); ++i) CheckEntry(static_cast<int32_t>(i), raw[i]);
    if (!productFound_) {
      problems_->push_back(std::string("\"") + kProductExecutable +
                           "\": no such file at the archive's root; the installer starts it and "
                           "links to it from the desktop");
    }
    reader_.CloseArchive();
  }

 private:
  void Add(const RawEntry& raw, const std::string& text) {
    problems_->push_back("entry " + Quoted(raw.name) + ": " + text);
  }

  void CheckEntry(int32_t index, const RawEntry& raw) {
    const EntryRecordFault fault =
        CheckEntryRecord(raw.name.c_str(), raw.nameLength, raw.flags, raw.method);
    if (fault != EntryRecordFault::kNone) return Add(raw, RecordFaultText(fault, raw));
    const ZipEntryInfo* info = reader_.GetEntry(index);
    if (info == nullptr) {
      return Add(raw,
                 "its local header disagrees with the central directory or cannot be read; "
                 "the installer refuses the whole archive");
    }
    const ZipEntryInfo entry = *info;
    CheckName(raw);
    const bool folder = (entry.fileAttributes & kAttributeDirectory) != 0;
    const std::string key = WindowsKey(entry.entryName);
    const auto seen = seen_.find(key);
    if (seen != seen_.end()) {
      Add(raw, "the same name as entry " + Quoted(seen->second) +
                   " on Windows; the later one replaces the earlier");
    } else {
      seen_.emplace(key, entry.entryName);
    }
    CheckDefaultFolderLength(raw, folder);
    if (folder) return AddFolder(key);
    if (EndsWithSeparator(entry.entryName)) {
      return Add(raw,
                 "the name ends in a separator but the entry lacks the folder attribute "
                 "(0x10); the installer takes it for a file and fails to create it");
    }
    CheckFolderBefore(raw, key);
    if (key == WindowsKey(kProductExecutable)) productFound_ = true;
    if (!reader_.ExtractToFile(index, kNullDevice)) {
      Add(raw,
          "its data does not inflate to its recorded size and CRC-32; the installation "
          "would fail at this entry");
    }
  }

  void CheckName(const RawEntry& raw) {
    std::string unused;
    if ((raw.flags & kFlagUtf8Names) != 0) {
      Add(raw,
          "the name is marked as UTF-8 (flag bit 11), but the installer reads names as code "
          "page 936 and would create " +
              Quoted(raw.name) + " instead of \"" + raw.name +
              "\"; store code-page-936 names without the flag");
    } else if (!Cp936ToUtf8(raw.name, &unused)) {
      Add(raw, "the name is not valid code page 936, the code page the installer reads names in");
    }
  }

  // The default installation folder ("C:\\" or "D:\\", both as long) must
  // take every target: a user who keeps it must not meet a path too long.
  void CheckDefaultFolderLength(const RawEntry& raw, bool folder) {
    const std::string target = EntryTarget(defaultFolder_, raw.name);
    const size_t limit = TargetLimit(folder);
    if (target.size() < limit) return;
    Add(raw, "in the default folder " + Quoted(defaultFolder_) + " its path has " +
                 std::to_string(target.size()) + " bytes, " +
                 std::to_string(target.size() - limit + 1) + " more than the " +
                 std::to_string(limit - 1) + " Windows allows for a " +
                 (folder ? "folder the installer creates" : "file") +
                 "; shorten the name or its folders' names");
  }

  // The engine creates a folder entry's folder with every level above it.
  void AddFolder(const std::string& key) {
    for (size_t end : KeySeparators(key)) folders_.insert(key.substr(0, end));
    folders_.insert(key);
  }

  // A file is written into its folder, which must exist by then.
  void CheckFolderBefore(const RawEntry& raw, const std::string& key) {
    const std::vector<size_t> offsets = KeySeparators(key);
    if (offsets.empty()) return;
    const std::string folder = key.substr(0, offsets.back());
    if (folders_.count(folder) != 0) return;
    const size_t end = SeparatorOffsets(raw.name).back();
    Add(raw, "no folder entry for " + Quoted(raw.name.substr(0, end + 1)) +
                 " comes before it; the installer cannot create the file in a folder that does "
                 "not exist");
  }

  std::vector<std::string>* problems_;
  ZipReader reader_;
  std::map<std::string, std::string> seen_;  // Windows key -> first entry's name
  std::set<std::string> folders_;            // Windows keys of the folders created so far
  bool productFound_ = false;
  // As the catalogue makes it (its index counts from 1); the drive's letter
  // does not change its length.
  const std::string defaultFolder_ =
      "C:\\" + std::string(kBrandFolder) + SplitText(kProductListText, "|").at(kProductIndex - 1);
};

}  // namespace

std::vector<std::string> CheckPayloadArchive(const std::string& archivePath) {
  std::vector<std::string> problems;
  Checker(&problems).Check(archivePath);
  return problems;
}
