#include "extract/crc/zip_crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

namespace {

std::vector<unsigned char> PseudoRandomBytes(size_t size, uint32_t seed) {
  std::vector<unsigned char> bytes(size);
  uint32_t state = seed;
  for (unsigned char& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<unsigned char>(state >> 24);
  }
  return bytes;
}

TEST(ZipCrc32, CheckValueOfTheNineDigits) {
  const unsigned char digits[] = "123456789";
  EXPECT_EQ(ZipCrc32(0, digits, 9), 0xCBF43926UL);
}

// Lengths around the folding's thresholds (128 bytes to start, 64 per
// round, 16 per tail step), at every alignment, from several start values.
TEST(ZipCrc32, SameAsZlibForEveryLengthClassAndAlignment) {
  const std::vector<unsigned char> bytes = PseudoRandomBytes(70000, 7);
  const unsigned lengths[] = {0,   1,   15,  16,  63,  64,  127,  128,   129,   143,  144,
                              191, 192, 193, 255, 256, 257, 1000, 16384, 65536, 65551};
  const unsigned long starts[] = {0UL, 1UL, 0xFFFFFFFFUL, 0x12345678UL};
  for (const unsigned length : lengths) {
    for (unsigned offset = 0; offset < 16; ++offset) {
      for (const unsigned long start : starts) {
        ASSERT_EQ(ZipCrc32(start, bytes.data() + offset, length),
                  crc32(start, bytes.data() + offset, length))
            << "length " << length << " offset " << offset << " start " << start;
      }
    }
  }
}

// minizip carries the CRC from one delivered block to the next.
TEST(ZipCrc32, PiecewiseEqualsWhole) {
  const std::vector<unsigned char> bytes = PseudoRandomBytes(300000, 11);
  const unsigned long whole = crc32(0, bytes.data(), static_cast<unsigned>(bytes.size()));
  const size_t pieces[] = {1, 100, 128, 4096, 16384, 65536, 262144};
  for (const size_t piece : pieces) {
    unsigned long crc = 0;
    for (size_t at = 0; at < bytes.size(); at += piece) {
      const size_t length = bytes.size() - at < piece ? bytes.size() - at : piece;
      crc = ZipCrc32(crc, bytes.data() + at, static_cast<unsigned>(length));
    }
    EXPECT_EQ(crc, whole) << "pieces of " << piece;
  }
}

TEST(ZipCrc32, NullBytesGiveTheStartValueLikeZlib) {
  EXPECT_EQ(ZipCrc32(0x1234UL, nullptr, 0), crc32(0x1234UL, nullptr, 0));
}

}  // namespace
