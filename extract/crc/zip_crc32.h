// The CRC-32 of ZIP entries (the polynomial and conditioning of zlib's
// crc32), computed 64 bytes at a time by carry-less multiplication where the
// processor has it, and by zlib elsewhere. minizip is compiled to call this
// in place of zlib's crc32; the results are the same bit for bit.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

unsigned long ZipCrc32(unsigned long crc, const unsigned char* bytes, unsigned int length);

#ifdef __cplusplus
}
#endif
