// The conserving rules: each way the faithful rules lose a load, in a small
// fixture, and then long seeded runs in which no load is ever lost or made.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "colony/carrier.h"
#include "colony/colony_run.h"
#include "colony/field.h"
#include "platform/console.h"
#include "platform/graph.h"
#include "platform/setup.h"
#include "platform/watchers/tick_watcher.h"
#include "support/process.h"
#include "support/surface_fixture.h"

namespace {

// Counted into byte-wide sums, which the compiler vectorises: checking every
// tick stays cheap.
std::uint32_t LoadsLying() {
  const auto* pixels = reinterpret_cast<const unsigned char*>(platform::shared_surface.pixels);
  constexpr std::size_t kBlock = 200;  // fewer than 256, so a byte-wide sum cannot wrap
  const std::size_t area = platform::shared_surface.Area();
  std::uint32_t lying = 0;
  for (std::size_t block = 0; block < area; block += kBlock) {
    unsigned char in_block = 0;
    for (std::size_t i = block; i < std::min(block + kBlock, area); ++i) in_block += pixels[i] == 1;
    lying += in_block;
  }
  return lying;
}

// Rules for the length of one test.
class WithRules {
 public:
  explicit WithRules(LoadRules rules) { Rules = rules; }
  ~WithRules() { Rules = LoadRules::kFaithful; }
};

// Each step under the rules asked for, one carrier after another.
void StepEach(LoadRules rules, std::initializer_list<Carrier*> carriers) {
  for (Carrier* carrier : carriers) {
    if (rules == LoadRules::kConserving)
      carrier->StepConserving();
    else
      carrier->Step();
  }
}

class ConservingStepTest : public SurfaceTest, public ::testing::WithParamInterface<LoadRules> {
 protected:
  // A carrier drawn at (x, y) heading (dir_x, dir_y) in a run far from due.
  std::unique_ptr<Carrier> Place(std::int16_t x, std::int16_t y, std::int16_t dir_x,
                                 std::int16_t dir_y, bool loaded) {
    auto carrier = std::make_unique<Carrier>(x, y, loaded ? 3 : 2);
    carrier->DirX = dir_x;
    carrier->DirY = dir_y;
    carrier->RunLength = 50;
    carrier->StepCount = 10;
    carrier->Loaded = loaded;
    return carrier;
  }
  bool conserving() const { return GetParam() == LoadRules::kConserving; }
};

TEST_P(ConservingStepTest, ThePutDownsStepBackLeavesALoadThere) {
  PutPixel(51, 60, 1);
  PutPixel(49, 60, 1);  // one step back
  auto carrier = Place(50, 60, 1, 0, true);
  StepEach(GetParam(), {carrier.get()});
  EXPECT_EQ(GetPixel(50, 60), 1);
  EXPECT_EQ(GetPixel(49, 60), conserving() ? 1 : 0);
  EXPECT_EQ(carrier->X, 48);
  EXPECT_EQ(GetPixel(48, 60), 2);
  EXPECT_EQ(LoadsLying(), conserving() ? 3u : 2u);
}

TEST_P(ConservingStepTest, APutDownLandingOnALoadLeavesItLying) {
  PutPixel(51, 60, 1);
  PutPixel(48, 60, 1);  // two steps back, where the carrier lands
  auto carrier = Place(50, 60, 1, 0, true);
  StepEach(GetParam(), {carrier.get()});
  EXPECT_EQ(carrier->X, 48);
  EXPECT_FALSE(carrier->Loaded);
  EXPECT_EQ(GetPixel(48, 60), conserving() ? 1 : 2) << "conserving, it stands there unseen";
  StepEach(GetParam(), {carrier.get()});
  EXPECT_EQ(carrier->X, 47);
  EXPECT_EQ(GetPixel(47, 60), 2);
  EXPECT_EQ(GetPixel(48, 60), conserving() ? 1 : 0);
  EXPECT_EQ(LoadsLying(), conserving() ? 3u : 2u);
}

TEST_P(ConservingStepTest, ALoadPutDownUnderAnotherCarrierOutlastsItsLeaving) {
  PutPixel(51, 60, 1);
  auto below = Place(50, 60, 0, 1, false);
  auto putting = Place(50, 60, 1, 0, true);
  StepEach(GetParam(), {putting.get()});
  EXPECT_EQ(GetPixel(50, 60), 1);
  StepEach(GetParam(), {below.get()});
  EXPECT_EQ(below->Y, 61);
  EXPECT_EQ(GetPixel(50, 60), conserving() ? 1 : 0);
  EXPECT_EQ(LoadsLying(), conserving() ? 2u : 1u);
}

TEST_P(ConservingStepTest, ALoadedCarrierStandingOnALoadKeepsItsOwn) {
  auto carrier = Place(50, 60, 1, 0, true);
  PutPixel(50, 60, 1);  // put down under it by another carrier
  PutPixel(51, 60, 1);
  StepEach(GetParam(), {carrier.get()});
  EXPECT_EQ(GetPixel(50, 60), 1);
  EXPECT_EQ(GetPixel(51, 60), 1);
  if (conserving()) {
    // It walks on over the load ahead, unseen, still holding its own.
    EXPECT_TRUE(carrier->Loaded);
    EXPECT_EQ(carrier->Color, 3);
    EXPECT_EQ(carrier->X, 51);
    EXPECT_EQ(carrier->DirX, 1);
    StepEach(GetParam(), {carrier.get()});
    EXPECT_EQ(GetPixel(51, 60), 1);
    EXPECT_EQ(GetPixel(52, 60), 3);
  } else {
    // The put-down writes its load on the one already there: two become one.
    EXPECT_FALSE(carrier->Loaded);
    EXPECT_EQ(carrier->X, 48);
  }
  EXPECT_EQ(LoadsLying() + carrier->Loaded, conserving() ? 3u : 2u);
}

TEST_P(ConservingStepTest, AnEmptyCarrierStandingOnALoadPicksUpTheOneAheadAndLeavesIt) {
  auto carrier = Place(50, 60, 1, 0, false);
  PutPixel(50, 60, 1);
  PutPixel(51, 60, 1);
  StepEach(GetParam(), {carrier.get()});
  EXPECT_TRUE(carrier->Loaded);
  EXPECT_EQ(GetPixel(51, 60), 3);
  EXPECT_EQ(GetPixel(50, 60), conserving() ? 1 : 0);
}

TEST_P(ConservingStepTest, AHiddenLoadedCarrierStillHoldsItsLoad) {
  auto loaded = Place(60, 60, 0, 1, true);
  auto empty = Place(59, 60, 1, 0, false);
  StepEach(GetParam(), {empty.get()});  // onto the loaded one: colour 3 is no load
  EXPECT_EQ(GetPixel(60, 60), 2);
  EXPECT_TRUE(loaded->Loaded);
  StepEach(GetParam(), {empty.get(), loaded.get()});
  EXPECT_EQ(GetPixel(60, 61), 3);
}

INSTANTIATE_TEST_SUITE_P(Rules, ConservingStepTest,
                         ::testing::Values(LoadRules::kFaithful, LoadRules::kConserving),
                         [](const auto& suite) {
                           return suite.param == LoadRules::kConserving ? "Conserving" : "Faithful";
                         });

// RunColony in a child of its own, as main runs it; prints the census and
// the pixels of the start diagonal.
testing_support::Outcome RunConservingInChild(std::uint16_t draw, std::uint64_t ticks) {
  return testing_support::RunInChild([&] {
    Rules = LoadRules::kConserving;
    CarrierCount = 10;
    ScatterBound = 300;
    platform::Settings settings;
    settings.display = platform::DisplayKind::kNone;
    settings.delay_ms = 0;
    settings.ticks = ticks;
    platform::Configure(settings);
    platform::SetRandomDraw([&](std::uint16_t) { return draw; });
    std::int16_t driver = 1, mode = 1;
    InitGraph(driver, mode, "");
    RunColony();
    std::printf("census %u held %u", unsigned{LoadCount}, unsigned{LoadsHeld()});
    for (std::int16_t i = 99; i <= 106; ++i) std::printf(" %u", unsigned{GetPixel(i, i)});
  });
}

TEST(ConservingRun, ALoadCoveredByTheOthersIsStillCounted) {
  // Every placement on (102, 102): carrier 1 takes the load in the second
  // tick and carriers 2 to 10 draw their empty colour over it.
  const auto outcome = RunConservingInChild(92, 3);
  EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "census 1 held 1 0 0 0 0 2 0 0 0");
}

TEST(ConservingRun, TheCarriersStartOnALoadWithoutCoveringIt) {
  // Every placement on (100, 100), where the carriers are created.
  const auto outcome = RunConservingInChild(90, 1);
  EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "census 1 held 0 0 1 2 0 0 0 0 0");
}

// Checks lying + held at every `every` ticks against tick 0; prints the first
// tick where they differ, and at the end what was checked.
class LoadKeeper : public platform::TickWatcher {
 public:
  LoadKeeper(std::uint64_t every, bool may_lose) : every_(every), may_lose_(may_lose) {}

  std::uint64_t Sample(std::uint64_t tick, const platform::Surface&) override {
    const std::uint32_t loads = LoadsLying() + LoadsHeld();
    if (tick == 0) start_ = last_ = loads;
    const bool kept = may_lose_ ? loads <= last_ : loads == start_;
    if (!kept && first_fault_.empty())
      first_fault_ = "tick " + std::to_string(tick) + ": " + std::to_string(loads) + " loads, " +
                     std::to_string(last_) + " before, " + std::to_string(start_) + " at tick 0";
    last_ = loads;
    ++checks_;
    return platform::TickAfter(tick, every_);
  }
  std::string Finish(std::uint64_t, const platform::Surface&) override { return {}; }

  std::string Verdict() const {
    if (!first_fault_.empty()) return first_fault_;
    return "kept " + std::to_string(start_) + " over " + std::to_string(checks_) + " checks";
  }
  std::uint32_t start() const { return start_; }

 private:
  std::uint64_t every_;
  bool may_lose_;
  std::uint32_t start_ = 0;
  std::uint32_t last_ = 0;
  std::uint64_t checks_ = 0;
  std::string first_fault_;
};

// "" when every load lies within the field bounds, as in faithful runs.
std::string LoadOutsideTheField() {
  for (std::int16_t y = 0; y <= GetMaxY(); ++y) {
    for (std::int16_t x = 0; x <= GetMaxX(); ++x) {
      const bool inside = x >= Left && x <= Right && y >= Top && y <= Bottom;
      if (GetPixel(x, y) == 1 && !inside)
        return "; a load outside the field at " + std::to_string(x) + "," + std::to_string(y);
    }
  }
  return "";
}

struct Grid {
  LoadRules rules;
  std::uint16_t carriers;
  std::uint16_t loads;
  std::uint64_t ticks;
  std::uint64_t every;  // ticks between checks
  std::uint32_t seeds;  // seeds 1 to this
};

// One seeded run in a child; the child prints its verdict, and the census
// after the verdict when it equals the loads at tick 0.
std::string RunChecked(const Grid& grid, std::uint32_t seed) {
  const auto outcome = testing_support::RunInChild(
      [&] {
        Rules = grid.rules;
        CarrierCount = grid.carriers;
        ScatterBound = grid.loads;
        platform::Settings settings;
        settings.display = platform::DisplayKind::kNone;
        settings.delay_ms = 0;
        settings.seed = seed;
        settings.ticks = grid.ticks;
        platform::Configure(settings);
        std::int16_t driver = 1, mode = 1;
        InitGraph(driver, mode, "");
        auto keeper = std::make_unique<LoadKeeper>(grid.every, grid.rules == LoadRules::kFaithful);
        const LoadKeeper& watched = *keeper;
        platform::Watch(std::move(keeper));
        RunColony();
        std::string verdict = watched.Verdict() + LoadOutsideTheField();
        if (grid.rules == LoadRules::kConserving && LoadCount != watched.start())
          verdict += "; census " + std::to_string(LoadCount);
        std::fputs(verdict.c_str(), stdout);
      },
      {.timeout_seconds = 280});
  if (outcome.exit_status != 0)
    return "status " + std::to_string(outcome.exit_status) + outcome.err;
  return outcome.out;
}

void PrintTo(const Grid& grid, std::ostream* os) {
  *os << (grid.rules == LoadRules::kConserving ? "conserving" : "faithful") << ", " << grid.carriers
      << " carriers, " << grid.loads << " loads, " << grid.ticks << " ticks, checked every "
      << grid.every << ", seeds 1 to " << grid.seeds;
}

class LoadsKeptTest : public ::testing::TestWithParam<Grid> {};

TEST_P(LoadsKeptTest, NoTickLosesOrMakesALoad) {
  const Grid& grid = GetParam();
  for (std::uint32_t seed = 1; seed <= grid.seeds; ++seed) {
    const std::string verdict = RunChecked(grid, seed);
    ASSERT_THAT(verdict, testing::MatchesRegex("kept [0-9]+ over [0-9]+ checks"))
        << "seed " << seed;
  }
}

// Many carriers meet on one pixel, put loads down under each other and land
// on loads all the time; few carriers over a million ticks build big heaps.
// Conserving, lying + held never changes; faithful, it may only fall.
INSTANTIATE_TEST_SUITE_P(
    Grids, LoadsKeptTest,
    ::testing::Values(Grid{LoadRules::kConserving, 1, 300, 1'000'000, 1000, 2},
                      Grid{LoadRules::kConserving, 10, 300, 1'000'000, 1000, 4},
                      Grid{LoadRules::kConserving, 100, 300, 1'000'000, 10'000, 1},
                      Grid{LoadRules::kConserving, 10, 5000, 200'000, 100, 4},
                      Grid{LoadRules::kConserving, 100, 300, 20'000, 1, 10},
                      Grid{LoadRules::kConserving, 1000, 300, 5'000, 1, 10},
                      Grid{LoadRules::kConserving, 1000, 5000, 5'000, 1, 10},
                      Grid{LoadRules::kConserving, 1000, 50000, 2'000, 1, 10},
                      Grid{LoadRules::kConserving, 10000, 300, 500, 1, 10},
                      Grid{LoadRules::kConserving, 10000, 5000, 500, 1, 10},
                      Grid{LoadRules::kConserving, 10000, 50000, 500, 1, 10},
                      Grid{LoadRules::kFaithful, 1000, 5000, 2'000, 1, 5}),
    [](const auto& suite) {
      const Grid& g = suite.param;
      return std::string(g.rules == LoadRules::kConserving ? "Conserving" : "Faithful") +
             "Carriers" + std::to_string(g.carriers) + "Loads" + std::to_string(g.loads) + "Ticks" +
             std::to_string(g.ticks);
    });

}  // namespace
