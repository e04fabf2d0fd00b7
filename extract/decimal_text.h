// Numbers in decimal digits for texts and names. Not std::to_string: it
// brings the C library's formatter into the installer, which wsprintfA
// keeps out elsewhere.
#pragma once

#include <cstdint>
#include <string>

inline std::string DecimalText(uint64_t value) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + value % 10));
    value /= 10;
  } while (value != 0);
  return digits;
}
