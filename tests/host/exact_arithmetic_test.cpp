// The figures the user sees are the IEEE-754 double results on every build.
// This file is also compiled with x87 arithmetic (-mfpmath=387, as the 32-bit
// compiler does it) and into the Windows tests of both builds; where doubles
// are strict (FLT_EVAL_METHOD 0) it also compares with the compiler's own.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <random>

#include "app/install_plan.h"
#include "app/progress_position.h"
#include "extract/progress_percent.h"

namespace {

struct PercentCase {
  uint32_t done, total;
  int32_t percent;
};

// Every case below 100 % with a different result in extended precision
// (29 of 50 is 58 there) is one of these; the rest are plain examples.
constexpr PercentCase kPercentCases[] = {
    {0, 10, 0},          {9, 10, 90},
    {10, 10, 100},       {1, 3, 33},
    {2, 3, 66},          {0, 0, 0},
    {5, 0, 0},           {29, 50, 57},
    {29, 100, 28},       {53, 100, 53},
    {57, 100, 56},       {58, 100, 57},
    {59, 100, 59},       {87, 150, 57},
    {118, 200, 59},      {4294967295u, 4294967295u, 100},
    {1, 4294967295u, 0}, {4294967294u, 4294967295u, 99},
};

TEST(ExactArithmetic, ProgressPercentIsTheDoubleResult) {
  for (const PercentCase& c : kPercentCases) {
    EXPECT_EQ(ProgressPercent(c.done, c.total), c.percent) << c.done << " of " << c.total;
  }
}

struct PositionCase {
  int32_t maximum, percent, position;
};

constexpr PositionCase kPositionCases[] = {
    {100, 0, 0},
    {100, 100, 100},
    {29, 100, 28},
    {53, 100, 53},
    {57, 100, 56},
    {58, 50, 28},
    {70, 90, 62},
    {84, 75, 63},
    {105, 60, 63},
    {113, 100, 112},
    {-29, 100, -28},
    {57, -100, -56},
    {-57, -100, 56},
    {0, 50, 0},
    // 2^31 / 100 * 2^31 passes 32 bits: the low 32 bits of the 64-bit value.
    {INT32_MIN, INT32_MIN, static_cast<int32_t>(static_cast<uint32_t>(46116860184273880ull))},
};

TEST(ExactArithmetic, ProgressPositionIsTheDoubleResult) {
  for (const PositionCase& c : kPositionCases) {
    EXPECT_EQ(ProgressPosition(c.maximum, c.percent), c.position)
        << c.maximum << " at " << c.percent;
  }
}

TEST(ExactArithmetic, FreeMegabytesRoundTheByteCountToDoubleFirst) {
  constexpr uint64_t kMB = 1048576;
  EXPECT_EQ(FreeBytesToMegabytes(0), 0);
  EXPECT_EQ(FreeBytesToMegabytes(1000 * kMB - 1), 999);
  EXPECT_EQ(FreeBytesToMegabytes(1000 * kMB), 1000);
  // From 2^53 on a double holds only every second byte count or fewer: the
  // count rounds up to the next megabyte before the division.
  EXPECT_EQ(FreeBytesToMegabytes((uint64_t{1} << 53) + kMB - 1), (int64_t{1} << 33) + 1);
  EXPECT_EQ(FreeBytesToMegabytes(UINT64_MAX), int64_t{1} << 44);
}

#if FLT_EVAL_METHOD == 0
// Strict doubles: the compiler's own arithmetic is the reference.
int32_t DoublePercent(uint32_t done, uint32_t total) {
  if (total == 0) return 0;
  const double percent = static_cast<double>(done) / static_cast<double>(total) * 100.0;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(percent)));
}

int32_t DoublePosition(int32_t maximum, int32_t percent) {
  const double position = static_cast<double>(maximum) / 100.0 * static_cast<double>(percent);
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(position)));
}

TEST(ExactArithmetic, EqualsStrictDoublesEverywhere) {
  for (uint32_t total = 0; total <= 1000; ++total) {
    for (uint32_t done = 0; done <= total; ++done) {
      ASSERT_EQ(ProgressPercent(done, total), DoublePercent(done, total)) << done << "/" << total;
    }
  }
  std::mt19937_64 random(20261212);
  for (int i = 0; i < 300000; ++i) {
    const uint32_t total = static_cast<uint32_t>(random() >> (random() % 64));
    const uint32_t done = static_cast<uint32_t>(random() >> (random() % 64));
    ASSERT_EQ(ProgressPercent(done, total), DoublePercent(done, total)) << done << "/" << total;
    const int32_t maximum = static_cast<int32_t>(random() >> (random() % 64));
    const int32_t percent = static_cast<int32_t>(random() >> (random() % 64));
    ASSERT_EQ(ProgressPosition(maximum, percent), DoublePosition(maximum, percent))
        << maximum << " at " << percent;
    const uint64_t bytes = random() >> (random() % 64);
    ASSERT_EQ(FreeBytesToMegabytes(bytes),
              static_cast<int64_t>(static_cast<double>(bytes) / 1048576.0))
        << bytes;
  }
}
#endif

#if FLT_EVAL_METHOD == 2
// Proves that this build computes as the 32-bit build does, so the cases
// above would catch a return to plain doubles.
TEST(ExactArithmetic, ThisBuildHasExtendedPrecision) {
  volatile uint32_t done = 29, total = 50;
  const int32_t plain =
      static_cast<int32_t>(static_cast<double>(done) / static_cast<double>(total) * 100.0);
  EXPECT_EQ(plain, 58);
}
#endif

}  // namespace
