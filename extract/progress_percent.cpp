#include "extract/progress_percent.h"

#include "extract/exact_double.h"

namespace {

constexpr uint32_t kPercentFactor = 100;

}  // namespace

int32_t ProgressPercent(uint32_t done, uint32_t total) {
  if (total == 0) return 0;
  const ExactDouble percent = ExactProduct(ExactQuotient(done, total), kPercentFactor);
  // Only a done above total can pass 2^31; it wraps instead of being undefined.
  return static_cast<int32_t>(static_cast<uint32_t>(ExactTruncated(percent)));
}
