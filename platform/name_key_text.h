// The key format both implementations of WindowsNameKey write
// (platform/name_key.h).
#pragma once

#include <cstdint>
#include <string>

#include "platform/lead_byte.h"

// Appends one upper-cased character (a code point, or a UTF-16 unit) to key
// in UTF-8, "/" as "\\". A surrogate unit gets three bytes of its own,
// which keeps keys equal exactly when their units are.
inline void AppendNameKeyUnit(uint32_t unit, std::string& key) {
  if (unit == '/') unit = '\\';
  if (unit < 0x80) {
    key += static_cast<char>(unit);
  } else if (unit < 0x800) {
    key += static_cast<char>(0xC0 | unit >> 6);
    key += static_cast<char>(0x80 | (unit & 0x3F));
  } else if (unit < 0x10000) {
    key += static_cast<char>(0xE0 | unit >> 12);
    key += static_cast<char>(0x80 | (unit >> 6 & 0x3F));
    key += static_cast<char>(0x80 | (unit & 0x3F));
  } else {
    key += static_cast<char>(0xF0 | unit >> 18);
    key += static_cast<char>(0x80 | (unit >> 12 & 0x3F));
    key += static_cast<char>(0x80 | (unit >> 6 & 0x3F));
    key += static_cast<char>(0x80 | (unit & 0x3F));
  }
}

// The key of a name the code page cannot decode. Its undecoded bytes
// become U+DC00 plus the byte: a lone low surrogate, which decoding never
// yields. The byte after a lead byte is taken with it, as Windows takes
// two-byte characters, so that neither a letter nor a "\\" there counts as
// one.
inline std::string UndecodedNameKey(const std::string& name) {
  constexpr uint32_t kUndecodedByte = 0xDC00;
  std::string key;
  key.reserve(name.size() * 3);
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x80) {
      AppendNameKeyUnit(byte >= 'a' && byte <= 'z' ? byte - 'a' + 'A' : byte, key);
      continue;
    }
    AppendNameKeyUnit(kUndecodedByte + byte, key);
    if (IsLeadByte936(byte) && i + 1 < name.size()) {
      AppendNameKeyUnit(kUndecodedByte + static_cast<unsigned char>(name[++i]), key);
    }
  }
  return key;
}
