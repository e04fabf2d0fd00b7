#include "app/progress_position.h"

#include "extract/exact_double.h"

namespace {

uint32_t Magnitude(int32_t value) {
  return value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
}

}  // namespace

int32_t ProgressPosition(int32_t maximum, int32_t percent) {
  const ExactDouble step = ExactQuotient(Magnitude(maximum), 100);
  const uint64_t magnitude = ExactTruncated(ExactProduct(step, Magnitude(percent)));
  const bool negative = (maximum < 0) != (percent < 0);
  // Positions beyond 32 bits wrap, as the conversion through 64 bits did.
  return static_cast<int32_t>(static_cast<uint32_t>(negative ? 0 - magnitude : magnitude));
}

bool TakeNewPosition(ShownProgress& shown, int32_t position) {
  if (shown.positionShown && shown.position == position) return false;
  shown.positionShown = true;
  shown.position = position;
  return true;
}
