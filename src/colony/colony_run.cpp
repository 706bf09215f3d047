#include "colony/colony_run.h"

#include <cstdint>
#include <vector>

#include "colony/carrier.h"
#include "colony/field.h"
#include "colony/load_map.h"
#include "colony/open_field.h"
#include "platform/console.h"
#include "platform/graph.h"
#include "platform/surface/colors.h"

std::uint16_t LoadCount;
std::uint32_t WideLoadCount;

std::uint16_t CarrierCount = kCarrierCount;
std::uint32_t ScatterBound = kScatterBound;
CarrierStart Start;
LoadRules Rules = LoadRules::kFaithful;
bool SkipFrozenPeriods = true;
std::size_t LoadMapPixels = std::size_t{32} << 20;
std::uint32_t LoadMapScatter = kScatterBound;

namespace {

constexpr std::int16_t kMargin = 10;

// The carriers of the run in progress, and what they held as the ticks ended.
const std::vector<Carrier*>* running_carriers = nullptr;
std::uint32_t held_at_end = 0;

FrozenWatch* running_watch = nullptr;
std::optional<Freeze> frozen_at_end;

// How many of the coming ticks, after `done`, must be stepped to leave what
// all of them would: once the run repeats itself, whole periods change
// nothing, so a frozen run costs its ticks up to the freeze and no more than
// a period between two looks.
std::uint64_t TicksToStep(std::uint64_t done, std::uint64_t ticks) {
  const std::optional<Freeze>& freeze = running_watch->found();
  if (!SkipFrozenPeriods || !freeze || done < freeze->since) return ticks;
  return ticks % freeze->period;
}

// The ticks nothing outside the colony looks at, and the one after them that
// ends with the delay and the key test, stepped on the field as it is then
// by step_batch.
template <typename StepBatch>
void TickBatches(StepBatch step_batch) {
  std::uint64_t done = 0;
  do {
    const std::uint64_t quiet = QuietTicks();
    const std::uint64_t steps = TicksToStep(done, quiet + 1);
    if (steps != 0) step_batch(steps);
    done += quiet + 1;
    PassQuietTicks(quiet);
    Delay(kTickDelayMs);
  } while (!KeyPressed());
}

// On the largest, sparsest fields the steps keep a map of the loads, which
// lasts from batch to batch: between them nothing else writes the surface
// but the freeze watch, whose replays put it back as they found it.
void Tick(const std::vector<Carrier*>& carriers) {
  if (KeepsALoadMap()) {
    LoadMap loads;
    loads.Read();
    return TickBatches([&carriers, &loads](std::uint64_t steps) {
      StepOnField(carriers, steps, FieldNow(), Rules, loads);
    });
  }
  TickBatches(
      [&carriers](std::uint64_t steps) { StepOnField(carriers, steps, FieldNow(), Rules); });
}

// One tick, for the frozen watch's replays: the carriers' own steps, which
// StepOnField's are to the pixel; calling StepOnField from here too, it was
// no longer inlined into Tick and cost more instructions a step (callgrind,
// bench/step.sh).
void ReplayFaithful(const std::vector<Carrier*>& carriers) {
  for (Carrier* carrier : carriers) carrier->Step();
}
void ReplayConserving(const std::vector<Carrier*>& carriers) {
  for (Carrier* carrier : carriers) carrier->StepConserving();
}

std::uint32_t CountHeld(const std::vector<Carrier*>& carriers) {
  std::uint32_t held = 0;
  for (const Carrier* carrier : carriers) held += carrier->Loaded;
  return held;
}

// Count is LoadCount's 16 bits or WideLoadCount's 32; the loops' own
// variables are as wide.
template <typename Count>
void ScatterCounting(const Count& bound) {
  // The bound is inclusive, so there is one placement more than LoadCount.
  for (Count i = 0; i <= bound; ++i) {
    const auto x =
        static_cast<std::int16_t>(Left + Random(static_cast<std::uint16_t>(Right - Left)));
    const auto y =
        static_cast<std::int16_t>(Top + Random(static_cast<std::uint16_t>(Bottom - Top)));
    PutPixel(x, y, kLoadColor);
    if (i == bound) break;  // a bound of the type's largest value would wrap
  }
}

// The surface's pixels whose colour is one counted, row by row, as they lie.
template <typename Counted>
std::uint32_t PixelsCounted(Counted counted) {
  std::uint32_t count = 0;
  for (std::int16_t y = 0; y <= GetMaxY(); ++y)
    for (std::int16_t x = 0; x <= GetMaxX(); ++x) count += counted(GetPixel(x, y));
  return count;
}

template <typename Count>
void LyingAndHeldInto(Count& count, std::uint32_t held) {
  const std::uint32_t lying =
      PixelsCounted([](std::uint16_t color) { return color == kLoadColor; });
  count = static_cast<Count>(lying + held);
}

// A point within the bounds, column drawn first. Random(N) draws from 0 to
// N - 1, so the bounds' own last column and row need N one larger.
void DrawPointInBounds(std::int16_t& x, std::int16_t& y) {
  x = static_cast<std::int16_t>(Left + Random(static_cast<std::uint16_t>(Right - Left + 1)));
  y = static_cast<std::int16_t>(Top + Random(static_cast<std::uint16_t>(Bottom - Top + 1)));
}

std::uint64_t GroundInBounds() {
  std::uint64_t ground = 0;
  for (std::int16_t y = Top; y <= Bottom; ++y)
    for (std::int16_t x = Left; x <= Right; ++x) ground += GetPixel(x, y) == kGroundColor;
  return ground;
}

// Each carrier on a point of bare ground (no load, no carrier) while there is
// one, then on any point without a load: the scatter never reaches column
// Right, so there always is one.
void CreateAtRandom(std::vector<Carrier*>& carriers) {
  std::uint64_t ground_left = GroundInBounds();
  for (Carrier*& carrier : carriers) {
    std::int16_t x, y;
    do DrawPointInBounds(x, y);
    while (ground_left > 0 ? GetPixel(x, y) != kGroundColor : GetPixel(x, y) == kLoadColor);
    if (ground_left > 0) --ground_left;
    carrier = New<Carrier>(x, y, kEmptyCarrierColor);
  }
}

}  // namespace

std::optional<std::uint64_t> LookForFreeze(std::uint64_t tick) {
  if (running_watch == nullptr) return std::nullopt;
  return running_watch->Look(tick);
}

std::optional<Freeze> FrozenSince() {
  return running_watch != nullptr ? running_watch->found() : frozen_at_end;
}

std::optional<std::uint64_t> FrozenSinceTick() {
  const std::optional<Freeze> freeze = FrozenSince();
  if (!freeze) return std::nullopt;
  return freeze->since;
}

std::uint32_t LoadsHeld() {
  return running_carriers != nullptr ? CountHeld(*running_carriers) : held_at_end;
}

void SetFieldBounds() {
  Left = kMargin;
  Top = kMargin;
  Right = static_cast<std::int16_t>(GetMaxX() - kMargin);
  Bottom = static_cast<std::int16_t>(GetMaxY() - kMargin);
}

void ScatterLoads() {
  ScatterCounting(LoadCount);
}
void ScatterLoadsWide() {
  ScatterCounting(WideLoadCount);
}

// The described census, column by column.
void CountLoads() {
  LoadCount = 0;
  const auto max_x = static_cast<std::uint16_t>(GetMaxX());
  for (std::uint16_t x = 0; x <= max_x; ++x) {
    const auto max_y = static_cast<std::uint16_t>(GetMaxY());
    for (std::uint16_t y = 0; y <= max_y; ++y) {
      const auto px = static_cast<std::int16_t>(x);
      const auto py = static_cast<std::int16_t>(y);
      if (GetPixel(px, py) == kLoadColor) ++LoadCount;
      if (GetPixel(px, py) == kLoadedCarrierColor) ++LoadCount;
    }
  }
}

// Row by row: the same count, where column by column every pixel of a large
// field missed the cache (a one-tick run on a large field, by hand).
// A carrier shown loaded counts as the load it holds.
void CountLoadsWide() {
  WideLoadCount = PixelsCounted(
      [](std::uint16_t color) { return color == kLoadColor || color == kLoadedCarrierColor; });
}

void CountLoadsLyingAndHeld(std::uint32_t held) {
  LyingAndHeldInto(LoadCount, held);
}
void CountLoadsLyingAndHeldWide(std::uint32_t held) {
  LyingAndHeldInto(WideLoadCount, held);
}

// The whole surface counted, or the scatter's placements, might not fit in
// 16 bits; the described 320 x 200 surface never comes near.
bool CountsAreWide() {
  const std::uint32_t area = std::uint32_t(GetMaxX() + 1) * std::uint32_t(GetMaxY() + 1);
  return area > 0xFFFF || ScatterBound >= 0xFFFF;
}

std::uint32_t LoadsCounted() {
  return CountsAreWide() ? WideLoadCount : LoadCount;
}

void TellThePlatform() {
  platform::TellColonyFacts({.carriers = CarrierCount,
                             .scatter_bound = ScatterBound,
                             .conserving = Rules == LoadRules::kConserving,
                             .tick_delay_ms = kTickDelayMs,
                             .random_start = Start.random,
                             .start_x = Start.x,
                             .start_y = Start.y,
                             .loads_held = LoadsHeld,
                             .frozen_since = FrozenSinceTick});
}

void RunColony() {
  const bool conserving = Rules == LoadRules::kConserving;
  const bool wide = CountsAreWide();
  SetFieldBounds();
  if (wide)
    WideLoadCount = ScatterBound;
  else
    LoadCount = static_cast<std::uint16_t>(ScatterBound);
  Randomize();
  if (wide)
    ScatterLoadsWide();
  else
    ScatterLoads();

  // Created, stepped and disposed of always in this order. Conserving, a load
  // at the start is not drawn over: the carriers stand on it unseen.
  std::vector<Carrier*> carriers(CarrierCount);
  if (Start.random) {
    CreateAtRandom(carriers);
  } else {
    const bool load_at_start = conserving && GetPixel(Start.x, Start.y) == kLoadColor;
    for (Carrier*& carrier : carriers) carrier = New<Carrier>(Start.x, Start.y, kEmptyCarrierColor);
    if (load_at_start) PutPixel(Start.x, Start.y, kLoadColor);
  }
  running_carriers = &carriers;
  FrozenWatch watch(carriers, conserving ? ReplayConserving : ReplayFaithful);
  running_watch = &watch;
  frozen_at_end.reset();

  // The key is tested only after a whole tick, so all carriers make equal steps.
  TicksBegin();
  Tick(carriers);
  ReadKey();

  held_at_end = CountHeld(carriers);
  running_carriers = nullptr;
  frozen_at_end = watch.found();
  running_watch = nullptr;
  for (Carrier* carrier : carriers) Dispose(carrier);

  // Conserving, a load held by a carrier hidden under another still counts.
  if (wide && conserving)
    CountLoadsLyingAndHeldWide(held_at_end);
  else if (wide)
    CountLoadsWide();
  else if (conserving)
    CountLoadsLyingAndHeld(held_at_end);
  else
    CountLoads();
}
