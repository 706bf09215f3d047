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

}  // namespace

BENCHMARK_MAIN();
