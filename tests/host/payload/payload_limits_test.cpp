// The payload's size and entry limits: what passes, what is refused, and
// that a refusal gives the archive's figure next to the limit.
#include "tools/make-payload/payload_limits.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct LimitCase {
  const char* label;
  uint64_t bytes;
  uint64_t entries;
  // Per problem, in order: texts the line must hold.
  std::vector<std::vector<std::string>> problems;
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.label; }

class PayloadLimitsTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(PayloadLimitsTest, RefusesOnlyWhatExceedsALimit) {
  const LimitCase& c = GetParam();
  const std::vector<std::string> problems = CheckPayloadLimits(c.bytes, c.entries);
  ASSERT_EQ(problems.size(), c.problems.size()) << ::testing::PrintToString(problems);
  for (size_t i = 0; i < problems.size(); ++i) {
    for (const std::string& text : c.problems[i]) {
      EXPECT_NE(problems[i].find(text), std::string::npos)
          << "line " << i << ": " << problems[i] << "\nlacks: " << text;
    }
  }
}

const std::string kLimitText = "1610612736 bytes (1536.0 MB)";

INSTANTIATE_TEST_SUITE_P(
    Payloads, PayloadLimitsTest,
    ::testing::Values(
        LimitCase{"AtBothLimits", 1610612736, 65535, {}},
        LimitCase{"OneByteOver", 1610612737, 2, {{"1610612737 bytes (1536.0 MB)", kLimitText}}},
        // The size that failed to install under Wine.
        LimitCase{
            "MeasuredFailure", 2013265920, 32, {{"2013265920 bytes (1920.0 MB)", kLimitText}}},
        // Past 32 bits: a figure cut to 32 bits would read 1024 MB and pass.
        LimitCase{"Past4GiB", 5368709120, 3, {{"5368709120 bytes (5120.0 MB)", kLimitText}}},
        LimitCase{"OneEntryOver", 7344866, 65536, {{"65536 entries", "65535"}}},
        LimitCase{"BothOver",
                  2147483648,
                  70000,
                  {{"2147483648 bytes (2048.0 MB)", kLimitText}, {"70000 entries", "65535"}}}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.label); });

}  // namespace
