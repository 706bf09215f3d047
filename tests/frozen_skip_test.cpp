// A frozen run skips whole periods of its cycle: every output that looks at
// the picture (the stats rows, the recording's frames, the snapshot, the
// census, the freeze watch's column and the end of a frozen run) is the same
// to the byte as when every tick is stepped, over runs that freeze and
// outputs drawn at random.
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>

#include "colony/colony_run.h"
#include "colony/open_field.h"
#include "main/frozen_look.h"
#include "main/run_sequence.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/signals.h"
#include "platform/setup.h"
#include "support/process.h"
#include "support/test_folder.h"

namespace {

using testing_support::ReadFile;
using testing_support::RunInChild;
using testing_support::TestFolder;

// Runs that freeze within 100,000 ticks, on five field sizes, the largest
// over 2 Mi pixels, where skipping runs step with a map of the loads; the
// small and the large fields' carriers start near their corner.
struct Freezing {
  std::uint16_t width, height;
  std::uint16_t carriers;
  std::uint32_t scatter_bound;
  LoadRules rules;
  std::uint32_t seed;
  CarrierStart start = {};
};
constexpr CarrierStart kNearTheCorner = {.random = false, .x = 20, .y = 20};
constexpr Freezing kRuns[] = {
    {320, 200, 1, 3000, LoadRules::kFaithful, 3},
    {320, 200, 2, 3000, LoadRules::kConserving, 6},
    {100, 60, 2, 300, LoadRules::kFaithful, 5, kNearTheCorner},
    {640, 400, 1, 3000, LoadRules::kConserving, 8},
    {64, 48, 2, 300, LoadRules::kConserving, 3, kNearTheCorner},
    {320, 200, 2, 3000, LoadRules::kFaithful, 7},
    {100, 60, 2, 300, LoadRules::kConserving, 2, kNearTheCorner},
    {320, 200, 1, 3000, LoadRules::kConserving, 5},
    {64, 48, 1, 300, LoadRules::kFaithful, 2, kNearTheCorner},
    {320, 200, 2, 3000, LoadRules::kFaithful, 8},
    {2100, 1000, 1, 50000, LoadRules::kFaithful, 3, kNearTheCorner},
    {2100, 1000, 1, 50000, LoadRules::kConserving, 13, kNearTheCorner},
};

struct Outputs {
  std::string report, stats, recording, snapshot;
};

Outputs RunOnce(const Freezing& run, const platform::Settings& settings, bool with_stats,
                bool skip) {
  const std::string folder = TestFolder() + (skip ? "skip-" : "step-");
  platform::Settings asked = settings;
  if (with_stats) asked.stats_path = folder + "stats.csv";
  if (asked.record_every) asked.record_path = folder + "run.gif";
  asked.snapshot_path = folder + "end.png";
  const auto outcome = RunInChild(
      [&] {
        SkipFrozenPeriods = skip;
        // Skipping, the large fields step with a map of the loads too.
        LoadMapPixels = skip ? kPrefetchPixels : std::numeric_limits<std::size_t>::max();
        LoadMapScatter = std::numeric_limits<std::uint32_t>::max();
        CarrierCount = run.carriers;
        ScatterBound = run.scatter_bound;
        Rules = run.rules;
        Start = run.start;
        TellThePlatform();
        platform::Configure(asked);
        WatchForFreeze(asked);
        platform::StartUp();
        RunSequence();
      },
      {.env = {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}}});
  EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
  return {outcome.out, with_stats ? ReadFile(asked.stats_path) : "",
          asked.record_path.empty() ? "" : ReadFile(asked.record_path),
          ReadFile(asked.snapshot_path)};
}

// The last stats row's frozen column: empty until the run is found frozen.
std::string FrozenColumnAtTheEnd(const std::string& stats) {
  const std::size_t last = stats.rfind('\n', stats.size() - 2) + 1;
  std::string row = stats.substr(last);
  for (int column = 0; column < 14; ++column) row.erase(0, row.find(',') + 1);
  return row.substr(0, row.find(','));
}

TEST(FrozenSkip, EveryOutputIsTheSameAsWithEveryTickStepped) {
  std::mt19937 draws(37);
  for (int round = 0; round < 30; ++round) {
    const Freezing& run = kRuns[round % std::size(kRuns)];
    platform::Settings settings;
    settings.display = platform::DisplayKind::kNone;
    settings.delay_ms = 0;
    settings.seed = run.seed;
    settings.field_width = run.width;
    settings.field_height = run.height;
    settings.ticks = 100'000 + draws() % 200'000;
    if (draws() % 3 == 0)
      settings.stats_per_decade = static_cast<std::uint16_t>(1 + draws() % 40);
    else
      settings.stats_every = 97 + draws() % 3000;
    if (draws() % 2 == 0) settings.record_every = 5000 + draws() % 20'000;
    settings.end_when_frozen = draws() % 4 == 0;
    // Without a stats file, the look for a freeze still runs on these
    // fields, and so does the skip.
    const bool with_stats = draws() % 4 != 0;
    SCOPED_TRACE("round " + std::to_string(round) + ", seed " + std::to_string(run.seed) +
                 ", ticks " + std::to_string(*settings.ticks) + ", stats every " +
                 std::to_string(settings.stats_every) + " or " +
                 std::to_string(settings.stats_per_decade) + " a decade, frames every " +
                 std::to_string(settings.record_every.value_or(0)) +
                 (settings.end_when_frozen ? ", ending when frozen" : "") +
                 (with_stats ? "" : ", no stats file"));
    const Outputs stepped = RunOnce(run, settings, with_stats, false);
    const Outputs skipped = RunOnce(run, settings, with_stats, true);
    if (with_stats) {
      ASSERT_FALSE(FrozenColumnAtTheEnd(stepped.stats).empty()) << "the case never froze";
    }
    EXPECT_EQ(skipped.report, stepped.report);
    EXPECT_TRUE(skipped.stats == stepped.stats);
    EXPECT_TRUE(skipped.recording == stepped.recording);
    EXPECT_TRUE(skipped.snapshot == stepped.snapshot);
  }
}

}  // namespace
