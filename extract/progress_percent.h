#pragma once

#include <cstdint>

// done / total as a whole percentage, truncated: the quotient is rounded to
// double precision before it is multiplied by 100 (also rounded to double),
// so (29, 50) gives 57 and (29, 100) gives 28 on every build. 0 when total
// is 0.
int32_t ProgressPercent(uint32_t done, uint32_t total);
