// Which reparse points lead elsewhere. Only a tag with the name-surrogate
// bit (a symbolic link, a junction, a mount point) names another place; a
// folder a sync client keeps (its cloud tag), a deduplicated file, a WIM-
// backed file or an app execution alias is a plain file or folder to a
// program, and the installer treats it as one.
#pragma once

#include <cstdint>

constexpr uint32_t kAttributeReparsePoint = 0x400;
constexpr uint32_t kReparseTagNameSurrogate = 0x20000000;
// Tags that Windows itself defines carry this bit.
constexpr uint32_t kReparseTagMicrosoft = 0x80000000;

// Whether an item with these attributes and this reparse tag (a find's
// dwReserved0) leads elsewhere. A tag that is not Windows' own tells
// nothing about where the item leads, and neither does one the system left
// unset (Wine reports no tags): such a reparse point counts as leading
// elsewhere, the reading that never acts through a link.
inline bool LeadsElsewhere(uint32_t attributes, uint32_t tag) {
  if ((attributes & kAttributeReparsePoint) == 0) return false;
  if ((tag & kReparseTagNameSurrogate) != 0) return true;
  return (tag & kReparseTagMicrosoft) == 0;
}
