// Fields of other sizes and other starts: the surface and its bounds, counts
// past 16 bits, where the carriers start, and the heaps' figures against a
// recount of the picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "colony/colony_run.h"
#include "colony/field.h"
#include "platform/graph.h"
#include "platform/runtime/seams.h"
#include "platform/setup.h"
#include "platform/watchers/heap_stats.h"
#include "support/process.h"

namespace {

// Configure has to come before InitGraph, which opens the surface at the configured size. Callers
// end with CloseGraph before opening the next one.
void OpenSurface(std::uint16_t width, std::uint16_t height) {
  platform::Settings settings;
  settings.display = platform::DisplayKind::kNone;
  settings.field_width = width;
  settings.field_height = height;
  platform::Configure(settings);
  std::int16_t driver = 1, mode = 1;
  InitGraph(driver, mode, "");
}

TEST(Field, TheSurfaceAndItsBoundsFollowTheSize) {
  // The smallest size, 24 x 24, leaves bounds of 10 to 13 both ways. In the largest, the last
  // pixel has offset 16,777,215, far past what a 16-bit offset could reach.
  const struct {
    std::uint16_t width, height;
  } sizes[] = {{320, 200}, {24, 24}, {640, 400}, {1000, 37}, {4096, 4096}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    OpenSurface(size.width, size.height);
    ASSERT_TRUE(platform::shared_surface.open);
    EXPECT_EQ(GetMaxX(), size.width - 1);
    EXPECT_EQ(GetMaxY(), size.height - 1);
    SetFieldBounds();
    EXPECT_EQ(Left, 10);
    EXPECT_EQ(Top, 10);
    EXPECT_EQ(Right, size.width - 11);
    EXPECT_EQ(Bottom, size.height - 11);
    const auto max_x = GetMaxX(), max_y = GetMaxY();
    PutPixel(max_x, max_y, 3);
    PutPixel(0, max_y, 1);
    EXPECT_EQ(GetPixel(max_x, max_y), 3u);
    EXPECT_EQ(GetPixel(0, max_y), 1u);
    EXPECT_EQ(GetPixel(max_x, 0), 0u);
    // Off the surface nothing is written and nothing read.
    PutPixel(static_cast<std::int16_t>(max_x + 1), 0, 1);
    PutPixel(-1, max_y, 1);
    // Without a check on the column, x = width in row 0 has the same offset as x = 0 in row 1,
    // which is why the next line looks there.
    EXPECT_EQ(GetPixel(static_cast<std::int16_t>(max_x + 1), 0), 0u);
    EXPECT_EQ(GetPixel(0, 1), 0u) << "the write past a row's end did not reach the next";
    CloseGraph();
  }
}

TEST(Field, CountsPast16BitsDoNotWrap) {
  OpenSurface(300, 300);
  ScatterBound = 300;
  EXPECT_TRUE(CountsAreWide()) << "90,000 pixels can hold more loads than 16 bits count";
  // Loads (1) and loaded carriers (3) count; ground (0) and empty carriers (2) do not.
  constexpr std::uint16_t kColorByDiagonal[7] = {3, 2, 0, 1, 1, 1, 1};
  for (std::int16_t y = 0; y < 300; ++y)
    for (std::int16_t x = 0; x < 300; ++x) PutPixel(x, y, kColorByDiagonal[(x + y) % 7]);
  CountLoadsWide();
  EXPECT_EQ(WideLoadCount, 51'429u + 12'857u);
  EXPECT_EQ(LoadsCounted(), 51'429u + 12'857u);
  // Here the held loads come from the argument, not from the picture: 5 is added to the loads
  // lying, and the pixels of colour 3 are left out.
  CountLoadsLyingAndHeldWide(5);
  EXPECT_EQ(WideLoadCount, 51'429u + 5u);

  // The largest scatter bound a 16-bit count holds makes one placement more.
  std::uint32_t placements = 0;
  // Counts draws, of which a placement takes two, a column and a row; hence the factor 2 in the
  // check below.
  platform::SetRandomDraw([&](std::uint16_t) {
    ++placements;
    return std::uint16_t{0};
  });
  SetFieldBounds();
  // Before the scatter this variable is the bound, not a count. Placements run from 0 up to and
  // including it, so 65535 makes 65,536, and a 16-bit counter would wrap before passing the end.
  WideLoadCount = 65535;
  ScatterLoadsWide();
  EXPECT_EQ(placements, 2u * 65536u);
  // The callback holds a reference to the local placements, so it has to be taken out before the
  // test returns.
  platform::SetRandomDraw(nullptr);
  CloseGraph();

  OpenSurface(320, 200);
  // 320 x 200 is 64,000 pixels, which 16 bits can count. The bound of 65535 further down needs the
  // wide count all the same, for its 65,536 placements.
  EXPECT_FALSE(CountsAreWide()) << "the described surface keeps LoadCount";
  ScatterBound = 65535;
  EXPECT_TRUE(CountsAreWide());
  ScatterBound = 300;
  CloseGraph();
}

// RunColony for one tick from a start of the test's, in a process of its own;
// the child prints the ranges drawn after the scatter's and pixels of the
// diagonal from (10, 10).
testing_support::Outcome RunFromStart(CarrierStart start, std::deque<std::uint16_t> script) {
  // The carrier count, scatter bound, start and settings are global state; set in the child, they
  // do not leak into the other tests.
  return testing_support::RunInChild([&] {
    CarrierCount = 2;
    ScatterBound = 300;
    Start = start;
    platform::Settings settings;
    settings.display = platform::DisplayKind::kNone;
    settings.delay_ms = 0;
    settings.ticks = 1;
    platform::Configure(settings);
    std::vector<std::uint16_t> ranges;
    platform::SetRandomDraw([&](std::uint16_t range) {
      ranges.push_back(range);
      // Taking the front of an empty deque is undefined. A draw beyond the script gets 1 instead,
      // and its range still shows up in the printed list.
      if (script.empty()) return std::uint16_t{1};
      const auto value = script.front();
      script.pop_front();
      return value;
    });
    std::int16_t driver = 1, mode = 1;
    InitGraph(driver, mode, "");
    RunColony();
    std::printf("census %u; drawn", unsigned{LoadCount});
    // A bound of 300 makes 301 placements of two draws, so entries 0 to 601 belong to the scatter
    // and printing starts at the first draw after them.
    for (std::size_t i = 602; i < ranges.size(); ++i) std::printf(" %u", unsigned{ranges[i]});
    std::printf("; pixels");
    for (std::int16_t i = 10; i <= 14; ++i) std::printf(" %u", unsigned{GetPixel(i, i)});
  });
}

TEST(Field, CarriersStartOnAPointOrEachOnAFreeOneDrawnAfterTheScatter) {
  // Every placement on (10, 10): one load there.
  const std::deque<std::uint16_t> scatter(602, 0);
  // The start is given as whether it is random, then x and y. The ranges are the sizes of the
  // bounds on 320 x 200: 309 - 10 + 1 = 300 columns and 189 - 10 + 1 = 180 rows. A draw is added
  // to 10, so 2, 2 means (12, 12), and after the tick carrier 2 shows at (13, 13).
  const struct {
    const char* what;
    CarrierStart start;
    std::vector<std::uint16_t> draws;
    const char* out;
  } cases[] = {
      {"both on (11, 11), then both one step on",
       {false, 11, 11},
       {},
       "census 1; drawn; pixels 1 0 2 0 0"},
      // (10, 10) holds the load and (11, 11) then holds carrier 1: both are
      // drawn again. The draws reach the bounds' last column and row.
      {"each on a free point",
       {true, 100, 100},
       {0, 0, 1, 1, 1, 1, 2, 2},
       "census 1; drawn 300 180 300 180 300 180 300 180; pixels 1 0 0 2 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::deque<std::uint16_t> script = scatter;
    script.insert(script.end(), c.draws.begin(), c.draws.end());
    const auto outcome = RunFromStart(c.start, script);
    EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, c.out);
  }
}

// The heaps as a plain flood fill counts them, and the other figures.
platform::HeapStats Recount(const platform::Surface& surface) {
  const int width = surface.width, height = surface.height;
  platform::HeapStats stats;
  const auto at = [&](int x, int y) { return static_cast<int>(surface.Row(y)[x]); };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      stats.ground += at(x, y) == 1;
      stats.carried += at(x, y) == 3;
    }
  }
  // The first pass joins loads that touch by a side or a corner and fills heaps, big_heaps and
  // largest; the second joins by sides only and fills heaps4. Two loads touching at a corner are
  // one heap in the first and two in the second.
  for (const bool diagonals : {true, false}) {
    std::vector<bool> seen(surface.Area());
    for (int start = 0; start < width * height; ++start) {
      if (seen[start] || at(start % width, start / width) != 1) continue;
      std::uint32_t size = 0;
      std::vector<int> stack{start};
      // Pixels are marked when pushed, not when popped. Otherwise one reached from two neighbours
      // would be stacked twice and counted twice in size.
      seen[start] = true;
      while (!stack.empty()) {
        const int p = stack.back();
        stack.pop_back();
        ++size;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = p % width + dx, ny = p / width + dy;
            // The range tests must precede the lookups, which would read outside the field or, for
            // nx = -1, the end of the row above. The pixel itself, dx = dy = 0, is already seen
            // and drops out.
            if ((!diagonals && dx != 0 && dy != 0) || nx < 0 || ny < 0 || nx >= width ||
                ny >= height || seen[ny * width + nx] || at(nx, ny) != 1)
              continue;
            seen[ny * width + nx] = true;
            stack.push_back(ny * width + nx);
          }
        }
      }
      if (!diagonals) {
        ++stats.heaps4;
        continue;
      }
      ++stats.heaps;
      stats.big_heaps += size >= platform::kBigHeap;
      stats.largest = std::max(stats.largest, size);
    }
  }
  return stats;
}

TEST(Field, TheHeapsFiguresAgreeWithARecountOnEverySize) {
  const struct {
    std::uint16_t width, height;
    int percent;  // of the pixels not ground
  } fields[] = {{24, 24, 40}, {321, 200, 5}, {640, 400, 30}, {1000, 37, 60}, {8, 2000, 50}};
  // The fixed seed gives the same fields on each run, so a mismatch can be reproduced.
  std::mt19937 generator(5);
  for (const auto& f : fields) {
    SCOPED_TRACE(std::to_string(f.width) + "x" + std::to_string(f.height));
    platform::Surface surface(f.width, f.height);
    for (std::size_t i = 0; i < surface.Area(); ++i) {
      // One draw decides whether the pixel is covered, a second picks colour 1, 2 or 3. Only about
      // a third of the covered pixels are loads: at 40 percent, some 13 in 100.
      if (static_cast<int>(generator() % 100) < f.percent)
        surface.pixels[i] = platform::ColorIndex(1 + generator() % 3);
    }
    const platform::HeapStats measured = platform::MeasureHeaps(surface, 0);
    const platform::HeapStats recounted = Recount(surface);
    EXPECT_EQ(measured.ground, recounted.ground);
    EXPECT_EQ(measured.carried, recounted.carried);
    EXPECT_EQ(measured.heaps, recounted.heaps);
    EXPECT_EQ(measured.heaps4, recounted.heaps4);
    EXPECT_EQ(measured.big_heaps, recounted.big_heaps);
    EXPECT_EQ(measured.largest, recounted.largest);
    // Two sets of zeros would agree as well, so each field must hold at least one heap.
    EXPECT_GT(recounted.heaps, 0u);
  }
}

}  // namespace
