#include "colony/colony_run.h"

#include <cstdint>
#include <vector>

#include "colony/carrier.h"
#include "colony/field.h"
#include "colony/open_field.h"
#include "platform/console.h"
#include "platform/graph.h"
#include "platform/surface/colors.h"

std::uint16_t LoadCount;

std::uint16_t CarrierCount = kCarrierCount;
std::uint16_t ScatterBound = kScatterBound;
LoadRules Rules = LoadRules::kFaithful;

namespace {

constexpr std::int16_t kMargin = 10;
constexpr std::int16_t kStartX = 100;
constexpr std::int16_t kStartY = 100;

// The ticks nothing outside the colony looks at, and the one after them that
// ends with the delay and the key test, stepped on the field as it is then.
void Tick(const std::vector<Carrier*>& carriers) {
  do {
    const std::uint64_t quiet = QuietTicks();
    StepOnField(carriers, quiet + 1, FieldNow(), Rules);
    PassQuietTicks(quiet);
    Delay(kTickDelayMs);
  } while (!KeyPressed());
}

// The carriers of the run in progress, and what they held as the ticks ended.
const std::vector<Carrier*>* running_carriers = nullptr;
std::uint32_t held_at_end = 0;

// One tick, for the frozen watch's replays: the carriers' own steps, which
// StepOnField's are to the pixel; calling StepOnField from here too, it was
// no longer inlined into Tick, 0.5 instructions a step more (callgrind).
void ReplayFaithful(const std::vector<Carrier*>& carriers) {
  for (Carrier* carrier : carriers) carrier->Step();
}
void ReplayConserving(const std::vector<Carrier*>& carriers) {
  for (Carrier* carrier : carriers) carrier->StepConserving();
}

FrozenWatch* running_watch = nullptr;
std::optional<Freeze> frozen_at_end;

std::uint32_t CountHeld(const std::vector<Carrier*>& carriers) {
  std::uint32_t held = 0;
  for (const Carrier* carrier : carriers) held += carrier->Loaded;
  return held;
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
  // The bound is inclusive, so there is one placement more than LoadCount.
  for (std::uint16_t i = 0; i <= LoadCount; ++i) {
    const auto x =
        static_cast<std::int16_t>(Left + Random(static_cast<std::uint16_t>(Right - Left)));
    const auto y =
        static_cast<std::int16_t>(Top + Random(static_cast<std::uint16_t>(Bottom - Top)));
    PutPixel(x, y, kLoadColor);
  }
}

void CountLoads() {
  // A carrier shown loaded counts as the load it holds.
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

void CountLoadsLyingAndHeld(std::uint32_t held) {
  std::uint32_t lying = 0;
  for (std::int16_t y = 0; y <= GetMaxY(); ++y)
    for (std::int16_t x = 0; x <= GetMaxX(); ++x) lying += GetPixel(x, y) == kLoadColor;
  LoadCount = static_cast<std::uint16_t>(lying + held);
}

void RunColony() {
  const bool conserving = Rules == LoadRules::kConserving;
  platform::CountLoadsHeldWith(LoadsHeld);
  platform::AskFrozenSinceWith(FrozenSinceTick);
  SetFieldBounds();
  LoadCount = ScatterBound;
  Randomize();
  ScatterLoads();

  // Created, stepped and disposed of always in this order. Conserving, a load
  // at the start is not drawn over: the carriers stand on it unseen.
  const bool load_at_start = conserving && GetPixel(kStartX, kStartY) == kLoadColor;
  std::vector<Carrier*> carriers(CarrierCount);
  for (Carrier*& carrier : carriers) carrier = New<Carrier>(kStartX, kStartY, kEmptyCarrierColor);
  if (load_at_start) PutPixel(kStartX, kStartY, kLoadColor);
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
  if (conserving)
    CountLoadsLyingAndHeld(held_at_end);
  else
    CountLoads();
}
