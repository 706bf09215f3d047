/*
 * Draws small pictures of loads and carriers on a surface, measures it with MeasureHeaps and
 * compares the counts and the mean's text with figures worked out by hand. Further tests fill the
 * largest field, where the mean's arithmetic outgrows 32 bits, and measure one surface twice.
 */
#include "platform/watchers/heap_stats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::HeapStats;
using platform::MeasureHeaps;
using platform::Surface;

// Draws a picture at (x, y): a digit is that colour, anything else is left.
void Draw(Surface& surface, int x, int y, const std::vector<std::string>& rows) {
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      const char ch = rows[r][c];
      // Skipped characters leave the pixel as it was, so pictures may overlap. Nothing is clipped
      // here: the caller keeps the whole picture on the surface.
      if (ch >= '0' && ch <= '3')
        surface.Row(y + static_cast<int>(r))[x + static_cast<int>(c)] =
            platform::ColorIndex(ch - '0');
    }
  }
}

// Colour 1 counts as ground and 3 as carried, and the census is their sum. heaps joins diagonal
// neighbours, heaps4 does not; the largest and the mean go by the former. In the cases below a
// heap of 4 is not big, one of 5 is.
struct Expected {
  std::uint32_t census, ground, carried, heaps, heaps4, big_heaps, largest;
  std::string mean;
};

// The tick is left to the caller to check. The mean is ground over heaps, to two places: 11 loads
// in 3 heaps read 3.67.
void ExpectStats(const HeapStats& stats, const Expected& e) {
  EXPECT_EQ(stats.census, e.census);
  EXPECT_EQ(stats.ground, e.ground);
  EXPECT_EQ(stats.carried, e.carried);
  EXPECT_EQ(stats.heaps, e.heaps);
  EXPECT_EQ(stats.heaps4, e.heaps4);
  EXPECT_EQ(stats.big_heaps, e.big_heaps);
  EXPECT_EQ(stats.largest, e.largest);
  EXPECT_EQ(platform::MeanHeapText(stats), e.mean);
}

struct Placed {
  int x, y;
  std::vector<std::string> rows;
};

TEST(HeapStats, HandMadeFields) {
  const struct {
    const char* what;
    std::vector<Placed> pictures;
    Expected expected;
  } cases[] = {
      {"empty surface", {}, {0, 0, 0, 0, 0, 0, 0, "0.00"}},
      {"a diagonal pair is one heap of 8 and two of 4",
       {{40, 40, {"1.", ".1"}}},
       {2, 2, 0, 1, 2, 0, 2, "2.00"}},
      {"a checkerboard of five is one big heap of 8, five of 4",
       {{40, 40, {"1.1", ".1.", "1.1"}}},
       {5, 5, 0, 1, 5, 1, 5, "5.00"}},
      {"a plus is one heap either way",
       {{40, 40, {".1.", "111", ".1."}}},
       {5, 5, 0, 1, 1, 1, 5, "5.00"}},
      {"sizes 1, 4 and 6 give a mean of 3.67",
       {{20, 20, {"1"}}, {30, 30, {"11", "11"}}, {50, 50, {"111", "111"}}},
       {11, 11, 0, 3, 3, 1, 6, "3.67"}},
      {"heaps on the field's edge (10 and 309, 189)",
       {{10, 10, {"11", "1"}}, {308, 188, {".1", "11"}}},
       {6, 6, 0, 2, 2, 0, 3, "3.00"}},
      {"heaps on the surface's corners and edges",
       {{0, 0, {"11", "1."}}, {318, 198, {".1", "1."}}, {0, 100, {"1"}}, {319, 100, {"1"}}},
       {7, 7, 0, 4, 5, 0, 3, "1.75"}},
      {"the end of one row does not touch the start of the next",
       {{319, 60, {"1"}}, {0, 61, {"1"}}, {319, 80, {"1"}}, {0, 80, {"1"}}},
       {4, 4, 0, 4, 4, 0, 1, "1.00"}},
      {"a loaded carrier between two loads is carried and splits them",
       {{40, 40, {"131"}}},
       {3, 2, 1, 2, 2, 0, 1, "1.00"}},
      {"an empty carrier on a heap splits it and counts nothing",
       {{40, 40, {"11211"}}},
       {4, 4, 0, 2, 2, 0, 2, "2.00"}},
      {"carriers beside a heap leave it whole",
       {{40, 40, {"3111112"}}, {40, 41, {".3...2"}}},
       {7, 5, 2, 1, 1, 1, 5, "5.00"}},
  };
  // One surface serves all the cases, so each has to start from a blank one, or the loads of the
  // case before would be counted too.
  auto surface = std::make_unique<Surface>();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    *surface = Surface{};
    for (const Placed& p : c.pictures) Draw(*surface, p.x, p.y, p.rows);
    const HeapStats stats = MeasureHeaps(*surface, 77);
    EXPECT_EQ(stats.tick, 77u);
    ExpectStats(stats, c.expected);
  }
}

// The largest field's counts: a mean over 21,474,836 loads passes 32 bits
// in hundredths times two, one over 42,949,672 in hundredths.
TEST(HeapStats, TheMeanHoldsOnTheLargestField) {
  const struct {
    const char* what;
    int rows;
    std::string mean;
  } cases[] = {
      {"one heap of 22,118,400 loads", 2700, "22118400.00"},
      {"the whole field one heap", 8192, "67108864.00"},
  };
  auto surface = std::make_unique<Surface>(8192, 8192);
  // Stops the test here if there are no pixels, since the fills below write straight through the
  // pointer.
  ASSERT_NE(surface->pixels, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::fill(surface->pixels, surface->pixels + surface->Area(), platform::ColorIndex(0));
    // The row after the last filled one serves as the end of the range; with 8192 rows that is the
    // end of the surface, never written to.
    std::fill(surface->pixels, surface->Row(c.rows), platform::ColorIndex(1));
    const std::uint32_t loads = 8192u * static_cast<std::uint32_t>(c.rows);
    // 22,118,400 loads are 2,211,840,000 hundredths, which fit 32 bits until doubled; 67,108,864
    // loads are 6,710,886,400, which do not fit at all.
    ExpectStats(MeasureHeaps(*surface, 1), {loads, loads, 0, 1, 1, 1, loads, c.mean});
  }
}

TEST(HeapStats, AMeasureForgetsTheLastOne) {
  auto surface = std::make_unique<Surface>();
  Draw(*surface, 40, 40, {"11"});
  EXPECT_EQ(MeasureHeaps(*surface, 1).heaps, 1u);
  // Nothing was drawn in between, so a different count could only come from state kept by the
  // first measure.
  EXPECT_EQ(MeasureHeaps(*surface, 2).heaps, 1u);
}

}  // namespace
