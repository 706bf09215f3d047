// What one carrier step, one census and one stats sample cost on the
// invisible surface.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

#include "colony/carrier.h"
#include "colony/colony_run.h"
#include "colony/field.h"
#include "colony/frozen.h"
#include "platform/console.h"
#include "platform/graph.h"
#include "platform/setup.h"
#include "platform/watchers/heap_stats.h"

namespace {

void OpenField(std::uint32_t seed) {
  platform::Settings settings;
  settings.display = platform::DisplayKind::kNone;
  settings.seed = seed;
  platform::Configure(settings);
  CloseGraph();
  std::int16_t driver = 1, mode = 1;
  InitGraph(driver, mode, "");
  SetFieldBounds();
  LoadCount = 300;
  Randomize();
  ScatterLoads();
}

// Ten carriers stepped under either rules, from the same scattered field.
template <void (Carrier::*StepOne)()>
void TenCarrierTick(benchmark::State& state) {
  OpenField(1);
  Carrier* carriers[10];
  for (auto& carrier : carriers) carrier = New<Carrier>(100, 100, 2);
  for (auto _ : state) {
    for (Carrier* carrier : carriers) (carrier->*StepOne)();
  }
  for (Carrier* carrier : carriers) Dispose(carrier);
  state.SetItemsProcessed(state.iterations() * 10);
}
BENCHMARK(TenCarrierTick<&Carrier::Step>)->Name("TenCarrierTick");
BENCHMARK(TenCarrierTick<&Carrier::StepConserving>)->Name("TenCarrierTickConserving");

void Census(benchmark::State& state) {
  OpenField(2);
  for (auto _ : state) {
    CountLoads();
    benchmark::DoNotOptimize(LoadCount);
  }
}
BENCHMARK(Census);

// One stats sample: on the scattered field (the most heaps), and after
// 1,000,000 ticks of ten carriers, when the loads lie in heaps.
void HeapSample(benchmark::State& state) {
  OpenField(3);
  Carrier* carriers[10];
  for (auto& carrier : carriers) carrier = New<Carrier>(100, 100, 2);
  for (std::int64_t tick = 0; tick < state.range(0); ++tick) {
    for (Carrier* carrier : carriers) carrier->Step();
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(platform::MeasureHeaps(platform::shared_surface, 0));
  for (Carrier* carrier : carriers) Dispose(carrier);
}
BENCHMARK(HeapSample)->Arg(0)->Arg(1'000'000);

// A whole search, while watching: ten carriers, each shuttling at the
// field's edge on a row of its own (a three-tick cycle from tick 1); the copy
// at tick 0, and the look at tick 128 replays the 128 ticks twice, then
// Brent's search and the first tick of the cycle.
void FrozenSearch(benchmark::State& state) {
  OpenField(4);
  std::vector<Carrier*> carriers;
  for (std::int16_t row = 20; row < 120; row += 10) {
    Carrier* shuttle = New<Carrier>(Left, row, 3);
    shuttle->DirX = 1;
    shuttle->DirY = 0;
    shuttle->Loaded = true;
    carriers.push_back(shuttle);
  }
  const auto steps = [](const std::vector<Carrier*>& all) {
    for (Carrier* carrier : all) carrier->Step();
  };
  std::optional<Freeze> found;
  for (auto _ : state) {
    state.PauseTiming();
    std::fill(std::begin(platform::shared_surface.pixels),
              std::end(platform::shared_surface.pixels), platform::ColorIndex{0});
    for (Carrier* shuttle : carriers) {
      shuttle->X = Left;
      shuttle->DirX = 1;
      shuttle->Loaded = true;
      shuttle->Color = 3;
      shuttle->RunLength = 5;
      shuttle->StepCount = 0;
      PutPixel(Left, shuttle->Y, 3);
      PutPixel(static_cast<std::int16_t>(Left + 1), shuttle->Y, 1);
    }
    FrozenWatch watch(carriers, steps);
    watch.Look(0);
    for (int tick = 0; tick < 128; ++tick) steps(carriers);
    state.ResumeTiming();
    watch.Look(128);
    found = watch.found();
  }
  if (!found || found->since != 1 || found->period != 3) state.SkipWithError("no freeze found");
  for (Carrier* carrier : carriers) Dispose(carrier);
}
BENCHMARK(FrozenSearch)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
