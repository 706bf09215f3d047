// What one carrier step, one census and one stats sample cost on the
// invisible surface.
#include <benchmark/benchmark.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <random>
#include <vector>

#include "colony/carrier.h"
#include "colony/colony_run.h"
#include "colony/field.h"
#include "colony/frozen.h"
#include "colony/open_field.h"
#include "platform/console.h"
#include "platform/graph.h"
#include "platform/setup.h"
#include "platform/watchers/heap_stats.h"

namespace {

void OpenField(std::uint32_t seed, std::uint16_t width = 320, std::uint16_t height = 200,
               std::uint32_t loads = 300) {
  platform::Settings settings;
  settings.display = platform::DisplayKind::kNone;
  settings.seed = seed;
  settings.field_width = width;
  settings.field_height = height;
  platform::Configure(settings);
  CloseGraph();
  std::int16_t driver = 1, mode = 1;
  InitGraph(driver, mode, "");
  SetFieldBounds();
  Randomize();
  if (loads <= 50000) {
    LoadCount = static_cast<std::uint16_t>(loads);
    ScatterLoads();
  } else {
    WideLoadCount = loads;
    ScatterLoadsWide();
  }
}

// The default's density of loads (300 on 320 x 200) on a side x side field:
// 78,643 on 4096 x 4096.
std::uint32_t DefaultDensityLoads(std::int64_t side) {
  return static_cast<std::uint32_t>(300 * side * side / 64000);
}

// Ten carriers on a square field at the default's density, from the middle:
// the step's cost against the field's size.
void TenCarrierTickOnField(benchmark::State& state) {
  const auto side = static_cast<std::uint16_t>(state.range(0));
  OpenField(1, side, side, DefaultDensityLoads(side));
  Carrier* carriers[10];
  for (auto& carrier : carriers) carrier = New<Carrier>(side / 2, side / 2, 2);
  for (auto _ : state) {
    for (Carrier* carrier : carriers) carrier->Step();
  }
  for (Carrier* carrier : carriers) Dispose(carrier);
  state.SetItemsProcessed(state.iterations() * 10);
}
BENCHMARK(TenCarrierTickOnField)->Arg(320)->Arg(1024)->Arg(4096);

// A stats row on a square field: at the default's density of loads, and
// with few of them (1 in 100 of that).
void HeapSampleOnField(benchmark::State& state) {
  const auto side = static_cast<std::uint16_t>(state.range(0));
  const std::uint32_t loads =
      DefaultDensityLoads(side) / static_cast<std::uint32_t>(state.range(1));
  OpenField(4, side, side, loads);
  for (auto _ : state)
    benchmark::DoNotOptimize(platform::MeasureHeaps(platform::shared_surface, 0));
  state.counters["ground"] =
      static_cast<double>(platform::MeasureHeaps(platform::shared_surface, 0).ground);
}
BENCHMARK(HeapSampleOnField)
    ->Args({320, 1})
    ->Args({4096, 1})
    ->Args({4096, 100})
    ->Unit(benchmark::kMicrosecond);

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

// Ten carriers on a field of width x height at the default density of loads
// (301 on 299 x 179), stepped on the open field's road with the width as the
// stride: a step's cost by the size of the field. The field is an array of
// its own; the rare bounces take the checked road to the program's surface,
// which changes the walk a little but not what a step costs.
void FieldSize(benchmark::State& state) {
  OpenField(4);
  const auto width = static_cast<std::int16_t>(state.range(0));
  const auto height = static_cast<std::int16_t>(state.range(1));
  const std::size_t bytes = std::size_t(width) * std::size_t(height);
  const bool huge = state.range(2) != 0;
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  auto* pixels = static_cast<platform::ColorIndex*>(
      std::aligned_alloc(kHugePage, (bytes + kHugePage - 1) / kHugePage * kHugePage));
  if (huge) madvise(pixels, bytes, MADV_HUGEPAGE);
  std::memset(pixels, 0, bytes);
  Left = 10;
  Top = 10;
  Right = static_cast<std::int16_t>(width - 11);
  Bottom = static_cast<std::int16_t>(height - 11);
  const struct OpenField field {
    pixels, width, Left, Top,
        std::size_t(Right - Left), std::size_t(Bottom - Top), bytes > kPrefetchPixels,
        RowReciprocal(width)
  };
  std::mt19937 draws(4);
  const std::size_t loads =
      std::size_t(Right - Left) * std::size_t(Bottom - Top) * 301 / (299 * 179);
  for (std::size_t i = 0; i < loads; ++i) {
    const std::size_t x = Left + draws() % std::size_t(Right - Left);
    const std::size_t y = Top + draws() % std::size_t(Bottom - Top);
    pixels[y * std::size_t(width) + x] = platform::ColorIndex(1);
  }
  std::vector<Carrier*> carriers(10);
  for (auto& carrier : carriers) carrier = New<Carrier>(100, 100, 2);
  pixels[100 * std::size_t(width) + 100] = platform::ColorIndex(2);
  constexpr std::uint64_t kTicks = 1000;
  for (auto _ : state) StepOnField(carriers, kTicks, field, LoadRules::kFaithful);
  for (Carrier* carrier : carriers) Dispose(carrier);
  SetFieldBounds();
  std::free(pixels);
  state.SetItemsProcessed(state.iterations() * kTicks * 10);
  state.counters["ticks/s"] =
      benchmark::Counter(double(state.iterations() * kTicks), benchmark::Counter::kIsRate);
}
BENCHMARK(FieldSize)
    ->Args({320, 200, 0})
    ->Args({1024, 1024, 0})
    ->Args({4096, 4096, 0})
    ->Args({8192, 8192, 0})
    ->Args({4096, 4096, 1})
    ->Args({8192, 8192, 1});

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
    std::fill(platform::shared_surface.pixels,
              platform::shared_surface.pixels + platform::shared_surface.Area(),
              platform::ColorIndex{0});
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
