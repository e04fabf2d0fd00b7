#include "extract/journal_record.h"

#include <cstdint>

#include "extract/decimal_text.h"
#include "extract/zip_entry_rules.h"
#include "platform/lead_byte.h"

namespace {

constexpr size_t kMaxPathBytes = 259;

// The positions of the backslashes that separate levels, two-byte
// characters stepped over.
std::vector<size_t> Separators(const std::string& path) {
  std::vector<size_t> at;
  for (size_t i = 0; i < path.size(); ++i) {
    if (IsLeadByte936(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) {
      ++i;
    } else if (path[i] == '\\') {
      at.push_back(i);
    }
  }
  return at;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
    fields.push_back(line.substr(start, tab - start));
  }
  fields.push_back(line.substr(start));
  return fields;
}

// A decimal number of up to 20 digits without leading zeros that fits 64
// bits.
bool IsDecimal64(const std::string& text, uint64_t& value) {
  if (text.empty() || text.size() > 20 || (text[0] == '0' && text.size() > 1)) return false;
  value = 0;
  for (const char digit : text) {
    if (digit < '0' || digit > '9') return false;
    const uint64_t add = static_cast<uint64_t>(digit - '0');
    if (value > (UINT64_MAX - add) / 10) return false;
    value = value * 10 + add;
  }
  return true;
}

bool ParseLine(const std::string& text, RecordLine& line) {
  const std::vector<std::string> fields = Fields(text);
  if (fields[0].size() != 1) return false;
  line.kind = fields[0][0];
  size_t serial = 0;
  switch (line.kind) {
    case 'O':
      return fields.size() == 2 && IsDecimalName(fields[1], line.levels) && line.levels >= 1 &&
             line.levels <= kMaxMadeLevels;
    case 'D':
    case 'F':
      line.path = fields.size() == 2 ? fields[1] : std::string();
      return fields.size() == 2 && IsRecordPath(line.path);
    case 'B':
      if (fields.size() != 3) return false;
      line.backup = fields[1];
      line.path = fields[2];
      return ParseBackupName(line.backup, serial) && IsRecordPath(line.path);
    case 'R':
      line.backup = fields.size() == 2 ? fields[1] : std::string();
      return fields.size() == 2 && ParseBackupName(line.backup, serial);
    case 'T': {
      if (fields.size() != 6) return false;
      uint64_t attributes = 0;
      line.path = fields[5];
      FileState& state = line.state;
      if (!IsDecimal64(fields[1], attributes) || attributes > UINT32_MAX ||
          !IsDecimal64(fields[2], state.creationTime) ||
          !IsDecimal64(fields[3], state.accessTime) || !IsDecimal64(fields[4], state.writeTime)) {
        return false;
      }
      state.attributes = static_cast<uint32_t>(attributes);
      return IsRecordPath(line.path);
    }
    case 'C':
      return fields.size() == 1;
    default:
      return false;
  }
}

}  // namespace

std::string FormatRecordLine(const RecordLine& line) {
  std::string text(1, line.kind);
  switch (line.kind) {
    case 'O':
      text += '\t' + DecimalText(line.levels);
      break;
    case 'D':
    case 'F':
      text += '\t' + line.path;
      break;
    case 'B':
      text += '\t' + line.backup + '\t' + line.path;
      break;
    case 'R':
      text += '\t' + line.backup;
      break;
    case 'T':
      text += '\t' + DecimalText(line.state.attributes) + '\t' +
              DecimalText(line.state.creationTime) + '\t' + DecimalText(line.state.accessTime) +
              '\t' + DecimalText(line.state.writeTime) + '\t' + line.path;
      break;
    default:
      break;
  }
  return text + '\n';
}

bool ParseRecord(const std::string& text, std::vector<RecordLine>& lines) {
  lines.clear();
  bool completed = false;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    RecordLine line;
    if (completed || !ParseLine(text.substr(start, end - start), line)) return false;
    if (line.kind == 'O' && !lines.empty()) return false;
    completed = line.kind == 'C';
    lines.push_back(std::move(line));
  }
  return true;
}

bool IsRecordPath(const std::string& relative) {
  if (relative.empty() || relative.size() > kMaxPathBytes) return false;
  if (!IsSafeEntryName(relative.data(), relative.size())) return false;
  if (CheckWindowsName(relative.data(), relative.size()) != WindowsNameFault::kNone) return false;
  size_t levelStart = 0;
  std::vector<size_t> separators = Separators(relative);
  separators.push_back(relative.size());
  for (const size_t end : separators) {
    if (end == levelStart) return false;  // an empty level: "\\" leading, doubled or last
    // Only dots and spaces: the folder itself, or one Windows may take for its parent.
    if (relative.find_first_not_of(". ", levelStart) >= end) return false;
    levelStart = end + 1;
  }
  // Only the backslash separates: a slash would spell the same path another way.
  for (size_t i = 0; i < relative.size(); ++i) {
    if (IsLeadByte936(static_cast<unsigned char>(relative[i])) && i + 1 < relative.size()) {
      ++i;
    } else if (relative[i] == '/') {
      return false;
    }
  }
  return true;
}

bool IsDecimalName(const std::string& name, size_t& value) {
  if (name.empty() || name.size() > 9 || (name[0] == '0' && name.size() > 1)) return false;
  value = 0;
  for (const char digit : name) {
    if (digit < '0' || digit > '9') return false;
    value = value * 10 + static_cast<size_t>(digit - '0');
  }
  return true;
}

std::string BackupName(size_t serial) {
  return DecimalText(serial / kBackupsPerShard) + '\\' + DecimalText(serial % kBackupsPerShard);
}

bool ParseBackupName(const std::string& name, size_t& serial) {
  const size_t separator = name.find('\\');
  if (separator == std::string::npos) return false;
  size_t shard = 0;
  size_t slot = 0;
  if (!IsDecimalName(name.substr(0, separator), shard) ||
      !IsDecimalName(name.substr(separator + 1), slot) || slot >= kBackupsPerShard) {
    return false;
  }
  serial = shard * kBackupsPerShard + slot;
  return true;
}

bool RelativeRecordPath(const std::string& folderPrefix, const std::string& path,
                        std::string& relative) {
  if (path.size() <= folderPrefix.size() ||
      path.compare(0, folderPrefix.size(), folderPrefix) != 0) {
    return false;
  }
  relative = path.substr(folderPrefix.size());
  const std::vector<size_t> separators = Separators(relative);
  if (!separators.empty() && separators.back() == relative.size() - 1) {
    relative.pop_back();  // a folder's trailing separator
  }
  return IsRecordPath(relative);
}

std::vector<std::string> RecordPathLevels(const std::string& relative) {
  std::vector<std::string> levels;
  for (const size_t end : Separators(relative)) levels.push_back(relative.substr(0, end));
  levels.push_back(relative);
  return levels;
}

std::vector<std::string> InnermostLevels(const std::string& folder, size_t n) {
  std::vector<size_t> separators = Separators(folder);
  std::string full = folder;
  if (separators.empty() || separators.back() != folder.size() - 1) {
    full += '\\';
    separators.push_back(full.size() - 1);
  }
  // The first separator ends the root ("C:\\", or the share of "\\\\server\\share\\"
  // at its fourth); nothing up to it is a level one could make.
  const size_t rootLevels = full.compare(0, 2, "\\\\") == 0 ? 4 : 1;
  std::vector<std::string> levels;
  for (size_t i = separators.size(); i > rootLevels && levels.size() < n; --i) {
    levels.insert(levels.begin(), full.substr(0, separators[i - 1] + 1));
  }
  return levels;
}
