#include "platform/tick/figures.h"

#include <gtest/gtest.h>

namespace {

TEST(Figures, TheLineSaysTickSpeedLoadsAndWhetherPaused) {
  EXPECT_EQ(platform::FiguresLine(1'234'567, 95'000.4, 289, 38, false, ""),
            "tick 1,234,567 \u00b7 95,000/s \u00b7 289 loads \u00b7 38 heaps");
  EXPECT_EQ(platform::FiguresLine(0, 0, 1'000, 1, true, "wrote colony-1-0.png"),
            "tick 0 \u00b7 0/s \u00b7 1,000 loads \u00b7 1 heap \u00b7 paused \u00b7 wrote "
            "colony-1-0.png");
  EXPECT_EQ(platform::WithThousands(999), "999");
  EXPECT_EQ(platform::WithThousands(1000), "1,000");
  EXPECT_EQ(platform::WithThousands(18446744073709551615u), "18,446,744,073,709,551,615");
}

}  // namespace
