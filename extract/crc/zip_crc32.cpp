#include "extract/crc/zip_crc32.h"

#include <cpuid.h>
#include <emmintrin.h>
#include <wmmintrin.h>
#include <zlib.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace {

// Below this length the folding's set-up costs more than it saves.
constexpr unsigned int kFoldMinimum = 128;

// Fold constants of the bit-reflected polynomial 0xEDB88320: x^(d+32) and
// x^(d-32) modulo the polynomial, reflected and shifted left by one, for a
// fold distance d of 512 bits (four lanes) and of 128 bits (one lane).
constexpr uint32_t kFold512Low = 0x54442bd4;   // 0x154442bd4
constexpr uint32_t kFold512High = 0xc6e41596;  // 0x1c6e41596
constexpr uint32_t kFold128Low = 0x751997d0;   // 0x1751997d0
constexpr uint32_t kFold128High = 0xccaa009e;  // 0x0ccaa009e

// Both 512-bit constants and the first 128-bit one have a 33rd bit.
#define ZIP_CRC_SIMD __attribute__((target("pclmul,sse2"), always_inline))

ZIP_CRC_SIMD inline __m128i Constants(uint32_t low, uint32_t lowTop, uint32_t high,
                                      uint32_t highTop) {
  return _mm_set_epi32(static_cast<int>(highTop), static_cast<int>(high), static_cast<int>(lowTop),
                       static_cast<int>(low));
}

ZIP_CRC_SIMD inline __m128i Fold(__m128i lane, __m128i constants, __m128i next) {
  const __m128i low = _mm_clmulepi64_si128(lane, constants, 0x00);
  const __m128i high = _mm_clmulepi64_si128(lane, constants, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

ZIP_CRC_SIMD inline __m128i Load(const unsigned char* bytes) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

// The raw register after the first whole 16-byte blocks of at least 64
// bytes, as a 16-byte remainder with the same CRC; returns the bytes
// consumed.
__attribute__((target("pclmul,sse2"))) size_t FoldBlocks(uint32_t reg, const unsigned char* bytes,
                                                         size_t length,
                                                         unsigned char remainder[16]) {
  const __m128i by512 = Constants(kFold512Low, 1, kFold512High, 1);
  const __m128i by128 = Constants(kFold128Low, 1, kFold128High, 0);
  __m128i x0 = _mm_xor_si128(Load(bytes), _mm_cvtsi32_si128(static_cast<int>(reg)));
  __m128i x1 = Load(bytes + 16);
  __m128i x2 = Load(bytes + 32);
  __m128i x3 = Load(bytes + 48);
  size_t done = 64;
  while (length - done >= 64) {
    x0 = Fold(x0, by512, Load(bytes + done));
    x1 = Fold(x1, by512, Load(bytes + done + 16));
    x2 = Fold(x2, by512, Load(bytes + done + 32));
    x3 = Fold(x3, by512, Load(bytes + done + 48));
    done += 64;
  }
  __m128i x = Fold(x0, by128, x1);
  x = Fold(x, by128, x2);
  x = Fold(x, by128, x3);
  while (length - done >= 16) {
    x = Fold(x, by128, Load(bytes + done));
    done += 16;
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(remainder), x);
  return done;
}

bool HasCarrylessMultiply() {
  // 0 unknown, 1 no, 2 yes; asking the processor once is enough.
  static std::atomic<int> known{0};
  int state = known.load(std::memory_order_relaxed);
  if (state == 0) {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    const bool has = __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_PCLMUL) != 0 &&
                     (edx & bit_SSE2) != 0;
    state = has ? 2 : 1;
    known.store(state, std::memory_order_relaxed);
  }
  return state == 2;
}

}  // namespace

unsigned long ZipCrc32(unsigned long crc, const unsigned char* bytes, unsigned int length) {
  if (bytes == nullptr || length < kFoldMinimum || !HasCarrylessMultiply()) {
    return crc32(crc, bytes, length);
  }
  // zlib's conditioning: the register starts as the inverted CRC and the
  // result is the inverted register. The folded remainder's CRC from a zero
  // register is what the whole prefix gives from the starting register.
  unsigned char remainder[16];
  const size_t done = FoldBlocks(static_cast<uint32_t>(~crc), bytes, length, remainder);
  const unsigned long folded = crc32(0xFFFFFFFFUL, remainder, sizeof(remainder));
  return crc32(folded, bytes + done, static_cast<unsigned int>(length - done));
}
