// Double-precision arithmetic done in integers, for the figures the user sees
// (percentages, bar positions, free megabytes). Each operation gives exactly
// the IEEE-754 double result, rounded to nearest with ties to even, that an
// SSE2 or any other strict double unit gives. The 32-bit build would otherwise
// compute on the x87 unit in extended precision and round twice: 29 / 50 * 100
// truncates to 58 there instead of 57. Integers need no particular processor,
// compiler flag or floating-point control word, on any thread.
//
// Only non-negative finite values occur, far from overflow and underflow, so
// a value is a 53-bit mantissa and a power of two.
#pragma once

#include <cstdint>

struct ExactDouble {
  uint64_t mantissa = 0;  // below 2^53; 0 for zero
  int exponent = 0;       // value = mantissa * 2^exponent
};

namespace exact_double_detail {

constexpr int kMantissaBits = 53;

// A count of leading zeros, not a loop: it runs for every progress report.
constexpr int BitLength(uint64_t value) { return value == 0 ? 0 : 64 - __builtin_clzll(value); }

// Rounds mantissa * 2^exponent to 53 bits; inexact says that nonzero bits
// lay below the mantissa's last bit (they are already less than its half).
constexpr ExactDouble Round(uint64_t mantissa, int exponent, bool inexact) {
  const int excess = BitLength(mantissa) - kMantissaBits;
  if (excess <= 0) return {mantissa, exponent};
  const uint64_t dropped = mantissa & ((uint64_t{1} << excess) - 1);
  const uint64_t half = uint64_t{1} << (excess - 1);
  mantissa >>= excess;
  exponent += excess;
  const bool up = dropped > half || (dropped == half && (inexact || (mantissa & 1) != 0));
  if (up && ++mantissa == (uint64_t{1} << kMantissaBits)) {
    mantissa >>= 1;
    ++exponent;
  }
  return {mantissa, exponent};
}

}  // namespace exact_double_detail

// The double nearest to value.
constexpr ExactDouble ToExactDouble(uint64_t value) {
  return exact_double_detail::Round(value, 0, false);
}

// The double nearest to dividend / divisor (divisor not 0): long division
// until 55 bits are known, the rest of the remainder marking the result
// inexact. The remainder stays below 2^32, so up to 31 bits come per step.
constexpr ExactDouble ExactQuotient(uint64_t dividend, uint32_t divisor) {
  if (dividend == 0) return {};
  constexpr int kWanted = exact_double_detail::kMantissaBits + 2;
  uint64_t quotient = dividend / divisor;
  uint64_t remainder = dividend % divisor;
  int exponent = 0;
  for (int known = exact_double_detail::BitLength(quotient); known < kWanted;
       known = exact_double_detail::BitLength(quotient)) {
    const int step = quotient == 0 || kWanted - known > 31 ? 31 : kWanted - known;
    remainder <<= step;
    quotient = (quotient << step) | (remainder / divisor);
    remainder %= divisor;
    exponent -= step;
  }
  return exact_double_detail::Round(quotient, exponent, remainder != 0);
}

// The double nearest to value * factor. The product has up to 85 bits: its
// upper and lower halves are formed apart and joined, the bits shifted out
// below 62 marking the result inexact.
constexpr ExactDouble ExactProduct(ExactDouble value, uint32_t factor) {
  const uint64_t low = (value.mantissa & 0xFFFFFFFFu) * factor;
  const uint64_t high = (value.mantissa >> 32) * factor + (low >> 32);  // below 2^53
  int shift = 0;
  while (exact_double_detail::BitLength(high) + 32 - shift > 62) ++shift;
  const uint64_t joined =
      shift >= 32 ? high >> (shift - 32) : (high << (32 - shift)) | ((low & 0xFFFFFFFFu) >> shift);
  uint64_t lostBits = 0;
  if (shift > 32) {
    lostBits = (low & 0xFFFFFFFFu) | (high & ((uint64_t{1} << (shift - 32)) - 1));
  } else if (shift > 0) {
    lostBits = low & ((uint64_t{1} << shift) - 1);
  }
  return exact_double_detail::Round(joined, value.exponent + shift, lostBits != 0);
}

// The value scaled by 2^power: exact, as a double's would be.
constexpr ExactDouble ExactScaled(ExactDouble value, int power) {
  return {value.mantissa, value.mantissa == 0 ? 0 : value.exponent + power};
}

// The value truncated toward zero; the caller keeps it below 2^63.
constexpr uint64_t ExactTruncated(ExactDouble value) {
  if (value.exponent >= 0) return value.mantissa << value.exponent;
  return value.exponent <= -64 ? 0 : value.mantissa >> -value.exponent;
}
