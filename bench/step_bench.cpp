// What one carrier step, one census and one stats sample cost on the
// invisible surface.
#include <benchmark/benchmark.h>

#include "colony/carrier.h"
#include "colony/colony_run.h"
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

}  // namespace

BENCHMARK_MAIN();
