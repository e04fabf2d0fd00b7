// The bar is written only when the position it shows changes: for an archive
// of thousands of entries the bar still goes through every position the
// reports give, in order, ending at the maximum, with one write per
// position.
#include <gtest/gtest.h>

#include <vector>

#include "app/progress_position.h"
#include "extract/progress_percent.h"

namespace {

// The positions written for the reports of an extraction of total entries
// (done = 0 … total-1, then the closing report), and those the reports ask
// for when every one is written.
void Writes(int32_t maximum, uint32_t total, ShownProgress& shown, std::vector<int32_t>& written,
            std::vector<int32_t>& asked) {
  for (uint32_t done = 0; done <= total; ++done) {
    const int32_t position =
        ProgressPosition(maximum, ProgressPercent(done == total ? total : done, total));
    if (asked.empty() || asked.back() != position) asked.push_back(position);
    if (TakeNewPosition(shown, position)) written.push_back(position);
  }
}

TEST(ProgressReports, EveryPositionOnceInOrder) {
  for (const uint32_t total : {1u, 3u, 10u, 99u, 2713u, 20000u}) {
    for (const int32_t maximum : {100, 29, 1000}) {
      ShownProgress shown;
      std::vector<int32_t> written;
      std::vector<int32_t> asked;
      Writes(maximum, total, shown, written, asked);
      EXPECT_EQ(written, asked) << total << " entries, maximum " << maximum;
      EXPECT_EQ(written.back(), ProgressPosition(maximum, 100));
    }
  }
  ShownProgress shown;
  std::vector<int32_t> written;
  std::vector<int32_t> asked;
  Writes(100, 2713, shown, written, asked);
  EXPECT_EQ(written.size(), 101u) << "2713 reports, 101 positions";
}

TEST(ProgressReports, ANewInstallationWritesItsFirstPositionAgain) {
  ShownProgress shown;
  EXPECT_TRUE(TakeNewPosition(shown, 0));
  EXPECT_TRUE(TakeNewPosition(shown, 40));
  EXPECT_FALSE(TakeNewPosition(shown, 40));
  // A failed installation left the bar at 40: the next one writes its first
  // position even when it is the same.
  shown = ShownProgress{};
  EXPECT_TRUE(TakeNewPosition(shown, 40));
}

}  // namespace
