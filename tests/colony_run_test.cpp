#include "colony/colony_run.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

#include "colony/field.h"
#include "platform/console.h"
#include "support/process.h"
#include "support/surface_fixture.h"

namespace {

using testing_support::RunInChild;

class ColonyRunTest : public SurfaceTest {};

TEST_F(ColonyRunTest, BoundsLieTenPixelsInsideTheSurface) {
  EXPECT_EQ(Left, 10);
  EXPECT_EQ(Top, 10);
  EXPECT_EQ(Right, 309);
  EXPECT_EQ(Bottom, 189);
}

TEST_F(ColonyRunTest, ScatterMakesThreeHundredAndOnePlacementsXBeforeY) {
  LoadCount = 300;
  for (int i = 0; i < 301; ++i) draws.insert(draws.end(), {static_cast<std::uint16_t>(i), 7});
  ScatterLoads();
  ASSERT_EQ(ranges_asked.size(), 602u);
  for (std::size_t i = 0; i < ranges_asked.size(); i += 2) {
    EXPECT_EQ(ranges_asked[i], 299);
    EXPECT_EQ(ranges_asked[i + 1], 179);
  }
  EXPECT_EQ(LoadCount, 300) << "the loop bound, not the loads placed";
  for (std::int16_t x = 10; x <= 310; ++x) EXPECT_EQ(GetPixel(x, 17), x <= 10 + 300 ? 1 : 0);
}

TEST_F(ColonyRunTest, ScatteredLoadsStayOffTheLastColumnAndRowOfTheField) {
  LoadCount = 1;
  draws = {298, 178, 0, 0};
  ScatterLoads();
  EXPECT_EQ(GetPixel(308, 188), 1);
  EXPECT_EQ(GetPixel(10, 10), 1);
  CountLoads();
  EXPECT_EQ(LoadCount, 2);
}

TEST_F(ColonyRunTest, OverlappingPlacementsLeaveOneLoad) {
  LoadCount = 300;
  draws.assign(602, 5);
  ScatterLoads();
  CountLoads();
  EXPECT_EQ(LoadCount, 1);
}

TEST_F(ColonyRunTest, TheCensusCountsColoursOneAndThreeAcrossTheWholeSurface) {
  PutPixel(0, 0, 1);  // margins included
  PutPixel(319, 199, 3);
  PutPixel(150, 100, 1);
  PutPixel(151, 100, 3);
  PutPixel(152, 100, 2);  // an empty carrier counts nothing
  PutPixel(5, 190, 2);
  CountLoads();
  EXPECT_EQ(LoadCount, 4);
}

// RunColony once, in a process of its own; the child prints what it saw.
testing_support::Outcome RunColonyInChild(std::deque<std::uint16_t> script,
                                          std::optional<std::uint64_t> ticks,
                                          const std::string& input = "",
                                          std::uint16_t carriers = 10,
                                          std::uint16_t scatter_bound = 300) {
  return RunInChild(
      [&] {
        CarrierCount = carriers;
        ScatterBound = scatter_bound;
        platform::Settings settings;
        settings.display = platform::DisplayKind::kNone;
        settings.delay_ms = 0;
        settings.ticks = ticks;
        platform::Configure(settings);
        platform::SetRandomDraw([&](std::uint16_t) {
          if (script.empty()) return std::uint16_t{1};
          const auto value = script.front();
          script.pop_front();
          return value;
        });
        std::int16_t driver = 1, mode = 1;
        InitGraph(driver, mode, "");
        RunColony();
        std::printf("census %u", unsigned{LoadCount});
        for (std::int16_t i = 99; i <= 106; ++i) std::printf(" %u", unsigned{GetPixel(i, i)});
      },
      {.input = input});
}

TEST(ColonyRun, AKeyAlreadyWaitingStillLetsExactlyOneTickRun) {
  // Every placement on (10, 10): one load, far from the start.
  const auto outcome = RunColonyInChild(std::deque<std::uint16_t>(602, 0), std::nullopt, "k");
  EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "census 1 0 0 2 0 0 0 0 0");
}

TEST(ColonyRun, AllCarriersWalkTheFirstDiagonalTogether) {
  const auto outcome = RunColonyInChild(std::deque<std::uint16_t>(602, 0), 4);
  EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "census 1 0 0 0 0 0 2 0 0");
}

TEST(ColonyRun, ALoadPickedUpAndCoveredByTheOthersIsNotCounted) {
  // The single load lies on (102, 102); carrier 1 takes it in the second tick
  // and carriers 2 to 10 draw their empty colour over it.
  const auto outcome = RunColonyInChild(std::deque<std::uint16_t>(602, 92), 3);
  EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "census 0 0 0 0 0 2 0 0 0");
}

TEST(ColonyRun, OneCarrierAndOnePlacementAsMainMaySetThem) {
  // Two draws scatter the one load on (102, 102); the lone carrier takes it in
  // the second tick and, with no one behind it, still shows it loaded.
  const auto outcome = RunColonyInChild({92, 92}, 3, "", 1, 0);
  EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "census 1 0 0 0 0 3 0 0 0");
}

}  // namespace
