#include "app/install_plan.h"
#include "extract/exact_double.h"

int64_t FreeBytesToMegabytes(uint64_t freeBytes) {
  // The byte count rounded to double, then divided by 1048576 (2^20), which
  // is exact.
  return static_cast<int64_t>(ExactTruncated(ExactScaled(ToExactDouble(freeBytes), -20)));
}
