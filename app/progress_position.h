#pragma once

#include <cstdint>

// The bar position for a percent, dividing before multiplying in double
// precision: (29, 100) gives 28.
int32_t ProgressPosition(int32_t maximum, int32_t percent);

// What the bar shows during one installation. Each write of a setting
// crosses to the window thread and waits for it, and an archive of
// thousands of entries makes thousands of reports for at most a hundred and
// one positions: the maximum is read once, when the installation begins (it
// does not change while one runs), and a position is written only when it
// changes.
struct ShownProgress {
  int32_t maximum = 0;
  bool positionShown = false;
  int32_t position = 0;
};

// Records position as shown; true when the bar must be written for it (the
// first position of the installation, or one that differs from the last).
bool TakeNewPosition(ShownProgress& shown, int32_t position);
