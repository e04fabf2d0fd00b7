// An existing file whose content is already the payload's is kept: not
// moved aside and written again, only given the attributes and times a
// written file gets. The content is compared by size and CRC-32, the two
// the archive's directory records: the check finds accidents (a damaged or
// an older file), not forgeries, since a file of the same size and CRC-32
// but other bytes is kept too.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/replaced_file.h"

// What the payload's entry says of the file at its target.
struct KeepFacts {
  // The target is named once in the payload (no other entry's name is
  // the same without regard to case) and the folder spells it as the entry
  // does: a kept file keeps its name, which must be the entry's.
  bool eligible = false;
  uint64_t size = 0;
  uint32_t crc32 = 0;
  // What a written file ends with: normal attributes and the entry's times
  // (a time of 0, unknown, is left as the file has it).
  FileState wanted;
  // The content was found to be the payload's already, through the handle
  // that holds the file since.
  bool verified = false;
};

// The entry's facts for its target; eligible as the caller found it.
KeepFacts KeepFactsOf(uint64_t size, uint32_t crc32, uint64_t creationTime, uint64_t accessTime,
                      uint64_t writeTime, bool eligible);

enum class KeepVerdict {
  kKeep,     // the content is the payload's
  kReplace,  // it is not, or it is no plain file, or it could not be read
  kStopped,  // stop() said so before the reading ended
};

// Whether the file held open in file, found with facts, may be kept before
// its content is read: an eligible target, a plain file (no reparse point,
// one name) of the entry's size.
bool MayKeep(const KeepFacts& keep, const HeldFileFacts& facts);

// Reads the whole file through file, from its start (a handle just opened),
// and compares its size and CRC-32 with keep's; stop() is asked between
// reads. facts receives what the file was.
KeepVerdict CheckContent(ReplacedFile& file, const KeepFacts& keep, HeldFileFacts& facts,
                         const std::function<bool()>& stop);

// Whether a file in state now must be given wanted: an attribute, or a
// known time, differs.
bool StateDiffers(const FileState& now, const FileState& wanted);
