// The frozen watch against brute force: every state of a short run hashed,
// the first one that comes back is where the run repeats from.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "colony/carrier.h"
#include "colony/colony_run.h"
#include "colony/field.h"
#include "colony/frozen.h"
#include "platform/console.h"
#include "platform/graph.h"
#include "platform/setup.h"

namespace {

void Faithful(const std::vector<Carrier*>& carriers) {
  for (Carrier* carrier : carriers) carrier->Step();
}
void Conserving(const std::vector<Carrier*>& carriers) {
  for (Carrier* carrier : carriers) carrier->StepConserving();
}

class FrozenTest : public ::testing::Test {
 protected:
  void Open(std::uint32_t seed) {
    platform::Settings settings;
    settings.display = platform::DisplayKind::kNone;
    settings.seed = seed;
    platform::Configure(settings);
    std::int16_t driver = 1, mode = 1;
    InitGraph(driver, mode, "");
    ASSERT_TRUE(platform::shared_surface.open);
    SetFieldBounds();
    Randomize();
  }

  void TearDown() override {
    for (Carrier* carrier : carriers) Dispose(carrier);
    CloseGraph();
  }

  // The whole state: the draws so far stand for the generator, which a run
  // never brings back once it has moved on.
  static std::string StateOf(const std::vector<Carrier*>& carriers) {
    std::string state(reinterpret_cast<const char*>(platform::shared_surface.pixels),
                      platform::shared_surface.Area());
    const std::uint64_t draws = platform::DrawsMade();
    state.append(reinterpret_cast<const char*>(&draws), sizeof draws);
    for (const Carrier* c : carriers) {
      for (const int field : {int{c->Color}, int{c->DirX}, int{c->DirY}, int{c->X}, int{c->Y},
                              int{c->RunLength}, int{c->StepCount}, int{c->Loaded}})
        state += std::to_string(field) + ",";
    }
    return state;
  }

  struct Outcome {
    std::optional<Freeze> brute;    // from every state hashed
    std::optional<Freeze> watched;  // what the watch found by the last tick
    std::optional<std::uint64_t> found_at;
  };

  // Ticks the carriers, the watch looking where it asks to, until `ticks` or
  // until brute force has seen a state come back.
  Outcome Run(FrozenWatch::TickSteps steps, std::uint64_t ticks,
              std::uint64_t look_every = FrozenWatch::kLookEvery) {
    FrozenWatch watch(carriers, steps, look_every);
    Outcome outcome;
    std::unordered_map<std::size_t, std::uint64_t> seen;
    std::optional<std::uint64_t> next = watch.Look(0);
    seen.emplace(std::hash<std::string>{}(StateOf(carriers)), 0);
    for (std::uint64_t tick = 1; tick <= ticks; ++tick) {
      steps(carriers);
      if (next && tick >= *next) {
        const std::string before = StateOf(carriers);
        next = watch.Look(tick);
        EXPECT_EQ(StateOf(carriers), before) << "the look changed the run at tick " << tick;
        if (watch.found() && !outcome.found_at) outcome.found_at = tick;
      }
      const auto [at, fresh] = seen.emplace(std::hash<std::string>{}(StateOf(carriers)), tick);
      if (!fresh && !outcome.brute) outcome.brute = Freeze{at->second, tick - at->second};
      if (outcome.brute && (watch.found() || !next)) break;
    }
    outcome.watched = watch.found();
    return outcome;
  }

  // A loaded carrier at Left heading right, a load at Left + 1 ahead of it.
  void AddShuttle(std::int16_t row) {
    Carrier* carrier = New<Carrier>(Left, row, 3);
    carrier->Loaded = true;
    carrier->DirX = 1;
    carrier->DirY = 0;
    carriers.push_back(carrier);
    PutPixel(static_cast<std::int16_t>(Left + 1), row, 1);
  }

  std::vector<Carrier*> carriers;
};

struct ScatteredCase {
  std::uint32_t seed;
  std::uint16_t carriers;
  std::uint16_t loads;
  bool conserving;
};

class ScatteredRun : public FrozenTest, public ::testing::WithParamInterface<ScatteredCase> {};

// Seeded runs on a crowded field that freeze within a few thousand ticks.
TEST_P(ScatteredRun, IsFoundFrozenAtTheTickItRepeatsFrom) {
  const ScatteredCase c = GetParam();
  Open(c.seed);
  LoadCount = c.loads;
  ScatterLoads();
  for (std::uint16_t i = 0; i < c.carriers; ++i) carriers.push_back(New<Carrier>(100, 100, 2));
  const Outcome outcome = Run(c.conserving ? Conserving : Faithful, 20000);
  ASSERT_TRUE(outcome.brute) << "the fixture no longer freezes";
  ASSERT_TRUE(outcome.watched);
  EXPECT_EQ(outcome.watched->since, outcome.brute->since);
  EXPECT_EQ(outcome.watched->period, outcome.brute->period);
  // Found no sooner than the run first repeats, and soon after the last draw.
  EXPECT_GE(*outcome.found_at, outcome.brute->since + outcome.brute->period);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ScatteredRun,
                         ::testing::Values(ScatteredCase{11, 1, 3000, false},
                                           ScatteredCase{27, 1, 1000, false},
                                           ScatteredCase{30, 1, 3000, true},
                                           ScatteredCase{6, 2, 3000, true},
                                           ScatteredCase{40, 2, 3000, false}));

// A loaded carrier at Left meeting a load at Left + 1 puts it down, backs
// off the field, turns, takes it again and meets the other: three steps for
// ever, with no draw from the first tick. Tick 0 is not in the cycle (its
// step count is the only difference), tick 1 is.
TEST_F(FrozenTest, ACarrierShuttlingAtTheEdgeRepeatsFromTheFirstTick) {
  Open(1);
  AddShuttle(50);
  const Outcome outcome = Run(Faithful, 3000);
  ASSERT_TRUE(outcome.brute);
  EXPECT_EQ(outcome.brute->since, 1u);
  EXPECT_EQ(outcome.brute->period, 3u);
  ASSERT_TRUE(outcome.watched);
  EXPECT_EQ(outcome.watched->since, 1u);
  EXPECT_EQ(outcome.watched->period, 3u);
}

// The same shuttle, while a second carrier walks a run of 250 steps without
// a draw, round the field: for longer than the watch waits before it
// looks (here every 100 ticks), nothing draws, but the state does not come
// back; then the walker draws and goes on.
TEST_F(FrozenTest, ALongStillStretchThatChangesIsNotFrozen) {
  Open(2);
  AddShuttle(50);
  Carrier* walker = New<Carrier>(200, 150, 2);
  walker->RunLength = 250;
  carriers.push_back(walker);
  const std::uint64_t draws = platform::DrawsMade();
  const Outcome outcome = Run(Faithful, 600, 100);
  EXPECT_GT(platform::DrawsMade(), draws);
  EXPECT_FALSE(outcome.brute);
  EXPECT_FALSE(outcome.watched);
}

}  // namespace
