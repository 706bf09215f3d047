#include "colony/carrier.h"

#include <algorithm>
#include "colony/colony_run.h"
#include "colony/field.h"
#include "colony/open_field.h"
#include "platform/console.h"
#include "platform/graph.h"
#include "platform/surface/colors.h"

namespace {

constexpr std::uint8_t kRunAfterTurn = 5;
// More free steps than any run has.
constexpr std::ptrdiff_t kMaxFreeSteps = 255;

// The two roads to the pixels: the surface's own calls, checked, and the open
// field's array, for steps whose every pixel is known to lie on the surface.
// The rules below are written once, for either.
struct SurfacePixels {
  static std::uint16_t Get(std::int16_t X, std::int16_t Y) { return GetPixel(X, Y); }
  static void Put(std::int16_t X, std::int16_t Y, std::uint8_t Color) { PutPixel(X, Y, Color); }
};

// Held by value, so that the rarer cases out of line take it in registers.
struct FieldPixels {
  platform::ColorIndex* pixels;
  std::ptrdiff_t stride;
  platform::ColorIndex& At(std::ptrdiff_t X, std::ptrdiff_t Y) const {
    return pixels[Y * stride + X];
  }
  std::uint16_t Get(std::int16_t X, std::int16_t Y) const {
    return static_cast<std::uint16_t>(At(X, Y));
  }
  // The colony's colours are 0 to 3 already: no mask.
  void Put(std::int16_t X, std::int16_t Y, std::uint8_t Color) const {
    At(X, Y) = platform::ColorIndex(Color);
  }
};

// All coordinate arithmetic is 16-bit and wraps.
std::int16_t Add(std::int16_t a, std::int16_t b) {
  return static_cast<std::int16_t>(a + b);
}
std::int16_t Negate(std::int16_t a) {
  return static_cast<std::int16_t>(-a);
}

// Clears the carrier's old pixel and draws it at (NX, NY). The position is
// recorded first, which changes nothing the pixels show and leaves the pixel
// writes more registers.
template <typename Pixels>
inline void MoveTo(Carrier& carrier, std::int16_t NX, std::int16_t NY, const Pixels& pixels) {
  const std::int16_t X = carrier.X;
  const std::int16_t Y = carrier.Y;
  carrier.X = NX;
  carrier.Y = NY;
  pixels.Put(X, Y, kGroundColor);
  pixels.Put(NX, NY, carrier.Color);
}

// Drops the load where the carrier stands, beside the one ahead, and backs
// away: the position one step back, the target (NX, NY) one further.
template <typename Pixels>
inline void PutDownAndBackAway(Carrier& carrier, std::int16_t& NX, std::int16_t& NY,
                               const Pixels& pixels) {
  carrier.Loaded = false;
  carrier.Color = kEmptyCarrierColor;
  pixels.Put(carrier.X, carrier.Y, kLoadColor);
  carrier.DirX = Negate(carrier.DirX);
  carrier.DirY = Negate(carrier.DirY);
  carrier.X = Add(carrier.X, carrier.DirX);
  carrier.Y = Add(carrier.Y, carrier.DirY);
  NX = Add(carrier.X, carrier.DirX);
  NY = Add(carrier.Y, carrier.DirY);
  carrier.RunLength = kRunAfterTurn;
  carrier.StepCount = 0;
}

// A load lies at (NX, NY), the pixel ahead.
template <typename Pixels>
[[gnu::noinline]] void MeetLoad(Carrier& carrier, std::int16_t NX, std::int16_t NY,
                                const Pixels pixels) {
  if (!carrier.Loaded) {
    // Step onto the load; drawing over it in the loaded colour takes it.
    carrier.Loaded = true;
    carrier.Color = kLoadedCarrierColor;
  } else {
    PutDownAndBackAway(carrier, NX, NY, pixels);
  }
  MoveTo(carrier, NX, NY, pixels);
}

// The pixel one on in the current direction, bouncing off the field bounds.
inline void Aim(Carrier& carrier, std::int16_t& NX, std::int16_t& NY) {
  NX = Add(carrier.X, carrier.DirX);
  if (NX < Left || NX > Right) [[unlikely]] {
    carrier.DirX = Negate(carrier.DirX);
    NX = Add(carrier.X, carrier.DirX);
  }
  NY = Add(carrier.Y, carrier.DirY);
  if (NY < Top || NY > Bottom) [[unlikely]] {
    carrier.DirY = Negate(carrier.DirY);
    NY = Add(carrier.Y, carrier.DirY);
  }
}

// Look ahead and move, towards a target already aimed at.
template <typename Pixels>
inline void LookAndMove(Carrier& carrier, std::int16_t NX, std::int16_t NY, const Pixels& pixels) {
  if (pixels.Get(NX, NY) == kLoadColor) [[unlikely]]
    return MeetLoad(carrier, NX, NY, pixels);
  MoveTo(carrier, NX, NY, pixels);
}

inline void MoveOn(Carrier& carrier) {
  std::int16_t NX;
  std::int16_t NY;
  Aim(carrier, NX, NY);
  LookAndMove(carrier, NX, NY, SurfacePixels{});
}

// A new direction, never standing still, and a new run length.
inline void DrawNewRun(Carrier& carrier) {
  // Drawn into locals: read back from the carrier, the two fresh 16-bit
  // stores would be loaded as one wider word, which stalls the load.
  std::int16_t DirX;
  std::int16_t DirY;
  do {
    DirX = static_cast<std::int16_t>(Random(3) - 1);
    DirY = static_cast<std::int16_t>(Random(3) - 1);
  } while (DirX == 0 && DirY == 0);
  carrier.DirX = DirX;
  carrier.DirY = DirY;
  carrier.RunLength = static_cast<std::uint8_t>(Random(100));
  carrier.StepCount = 0;
}

[[gnu::noinline]] void RenewRunAndMoveOn(Carrier& carrier) {
  DrawNewRun(carrier);
  MoveOn(carrier);
}

// The conserving rules: the same walk, draws, pick-up and put-down, but a
// pixel showing a load is written over only by the pick-up that takes it.
// Leaving a pixel keeps a load lying there (one another carrier put down
// under this one), a carrier that comes to stand on a load is not drawn
// there, and a loaded carrier standing on a load has nowhere to put its own:
// it keeps it and walks on over the load ahead.

template <typename Pixels>
inline void LeaveKeepingLoad(std::int16_t X, std::int16_t Y, const Pixels& pixels) {
  if (pixels.Get(X, Y) != kLoadColor) pixels.Put(X, Y, kGroundColor);
}

template <typename Pixels>
inline void MoveKeepingLoads(Carrier& carrier, std::int16_t NX, std::int16_t NY,
                             const Pixels& pixels) {
  LeaveKeepingLoad(carrier.X, carrier.Y, pixels);
  carrier.X = NX;
  carrier.Y = NY;
  if (pixels.Get(NX, NY) != kLoadColor) pixels.Put(NX, NY, carrier.Color);
}

template <typename Pixels>
[[gnu::noinline]] void MeetLoadKeepingLoads(Carrier& carrier, std::int16_t NX, std::int16_t NY,
                                            const Pixels pixels) {
  if (!carrier.Loaded) {
    // The pick-up, the one write over a load: it is now held.
    carrier.Loaded = true;
    carrier.Color = kLoadedCarrierColor;
    LeaveKeepingLoad(carrier.X, carrier.Y, pixels);
    carrier.X = NX;
    carrier.Y = NY;
    pixels.Put(NX, NY, kLoadedCarrierColor);
    return;
  }
  // Standing on a load, a put-down would write over it.
  if (pixels.Get(carrier.X, carrier.Y) == kLoadColor)
    return MoveKeepingLoads(carrier, NX, NY, pixels);
  // The faithful put-down, with the step back and the landing keeping loads.
  PutDownAndBackAway(carrier, NX, NY, pixels);
  MoveKeepingLoads(carrier, NX, NY, pixels);
}

template <typename Pixels>
inline void LookAndMoveKeepingLoads(Carrier& carrier, std::int16_t NX, std::int16_t NY,
                                    const Pixels& pixels) {
  if (pixels.Get(NX, NY) == kLoadColor) [[unlikely]]
    return MeetLoadKeepingLoads(carrier, NX, NY, pixels);
  MoveKeepingLoads(carrier, NX, NY, pixels);
}

[[gnu::noinline]] void AimAndMoveKeepingLoads(Carrier& carrier) {
  std::int16_t NX;
  std::int16_t NY;
  Aim(carrier, NX, NY);
  LookAndMoveKeepingLoads(carrier, NX, NY, SurfacePixels{});
}

[[gnu::noinline]] void AimAndMoveOn(Carrier& carrier) {
  MoveOn(carrier);
}

}  // namespace

Carrier::Carrier(std::int16_t StartX, std::int16_t StartY, std::uint8_t StartColor) {
  X = StartX;
  Y = StartY;
  DirX = +1;
  DirY = +1;
  Color = StartColor;
  PutPixel(X, Y, Color);
  Loaded = false;
  StepCount = 0;
  RunLength = kRunAfterTurn;
}

Carrier::~Carrier() = default;

// The common step, with neither a renewal due nor a load ahead, calls nothing
// and so needs no stack frame; the rarer cases are tail calls. Kept out of
// the tick loop: inlined there it loses registers and costs 3 instructions
// more a step (callgrind, bench/run.sh).
[[gnu::noinline]] void Carrier::Step() {
  ++StepCount;
  if (StepCount >= RunLength) [[unlikely]]
    return RenewRunAndMoveOn(*this);
  MoveOn(*this);
}

[[gnu::noinline]] void Carrier::StepConserving() {
  ++StepCount;
  if (StepCount >= RunLength) [[unlikely]]
    DrawNewRun(*this);
  std::int16_t NX;
  std::int16_t NY;
  Aim(*this, NX, NY);
  LookAndMoveKeepingLoads(*this, NX, NY, SurfacePixels{});
}

namespace {

// The move after the count. With the target in bounds no bounce is due and
// every pixel touched lies on the surface, so the rules go to the pixels
// unchecked, the common move as MoveTo and MoveKeepingLoads make it; a target
// out of bounds takes the checked road. In bounds, the sum needs no 16-bit
// wrap.
template <LoadRules kRules>
inline void AimAndMoveOnField(Carrier& carrier, const OpenField& field) {
  const std::ptrdiff_t x = std::ptrdiff_t{carrier.X} + carrier.DirX;
  const std::ptrdiff_t y = std::ptrdiff_t{carrier.Y} + carrier.DirY;
  if (static_cast<std::size_t>(x - field.left) > field.columns ||
      static_cast<std::size_t>(y - field.top) > field.rows) [[unlikely]] {
    if constexpr (kRules == LoadRules::kConserving)
      return AimAndMoveKeepingLoads(carrier);
    else
      return AimAndMoveOn(carrier);
  }
  const FieldPixels pixels{field.pixels, field.stride};
  platform::ColorIndex& ahead = pixels.At(x, y);
  platform::ColorIndex& here = pixels.At(carrier.X, carrier.Y);
  const auto NX = static_cast<std::int16_t>(x);
  const auto NY = static_cast<std::int16_t>(y);
  constexpr auto kLoad = platform::ColorIndex(kLoadColor);
  if constexpr (kRules == LoadRules::kConserving) {
    if (ahead == kLoad) [[unlikely]]
      return MeetLoadKeepingLoads(carrier, NX, NY, pixels);
    if (here != kLoad) here = platform::ColorIndex(kGroundColor);
    carrier.X = NX;
    carrier.Y = NY;
    ahead = platform::ColorIndex(carrier.Color);
  } else {
    if (ahead == kLoad) [[unlikely]]
      return MeetLoad(carrier, NX, NY, pixels);
    carrier.X = NX;
    carrier.Y = NY;
    here = platform::ColorIndex(kGroundColor);
    ahead = platform::ColorIndex(carrier.Color);
  }
}

// How many steps from p in direction d keep the target within low ..
// low + span: none unless the first does.
inline std::ptrdiff_t StepsInBounds(std::ptrdiff_t p, std::ptrdiff_t d, std::ptrdiff_t low,
                                    std::size_t span) {
  // Without branches: a carrier in a cycle at the edge looks ahead every step.
  const bool first_in = static_cast<std::size_t>(p + d - low) <= span;
  const std::ptrdiff_t to_edge = d > 0 ? low + static_cast<std::ptrdiff_t>(span) - p : p - low;
  const std::ptrdiff_t steps = d == 0 ? kMaxFreeSteps : to_edge;
  return first_in && d * d <= 1 ? steps : 0;
}

// Readies the carrier for the common step on the field: how many coming
// steps renew no run and have their target in bounds, and where in the
// field's array it stands and steps to.
inline void LookAhead(Carrier& carrier, const OpenField& field) {
  const auto next_count = static_cast<std::uint8_t>(carrier.StepCount + 1);
  std::ptrdiff_t free = next_count >= carrier.RunLength ? 0 : carrier.RunLength - next_count;
  free = std::min(free, StepsInBounds(carrier.X, carrier.DirX, field.left, field.columns));
  free = std::min(free, StepsInBounds(carrier.Y, carrier.DirY, field.top, field.rows));
  carrier.FreeSteps = static_cast<std::uint8_t>(free);
  carrier.FreeAtLook = carrier.FreeSteps;
  carrier.Here = static_cast<std::int32_t>(carrier.Y * field.stride + carrier.X);
  carrier.Ahead = static_cast<std::int32_t>(carrier.DirY * field.stride + carrier.DirX);
}

// The free steps since the last look ahead moved only the pixels: their
// count and their moves go into the carrier's fields now.
inline void Settle(Carrier& carrier) {
  const auto taken = static_cast<std::uint8_t>(carrier.FreeAtLook - carrier.FreeSteps);
  carrier.StepCount = static_cast<std::uint8_t>(carrier.StepCount + taken);
  carrier.X = static_cast<std::int16_t>(carrier.X + taken * carrier.DirX);
  carrier.Y = static_cast<std::int16_t>(carrier.Y + taken * carrier.DirY);
  carrier.FreeAtLook = carrier.FreeSteps;
}

// Any step on the field, and then a fresh look ahead.
template <LoadRules kRules>
[[gnu::noinline]] void StepAndLookAhead(Carrier& carrier, const OpenField& field) {
  Settle(carrier);
  ++carrier.StepCount;
  if (carrier.StepCount >= carrier.RunLength) [[unlikely]]
    DrawNewRun(carrier);
  AimAndMoveOnField<kRules>(carrier, field);
  LookAhead(carrier, field);
}

// A free step that meets a load with a load held, and then a fresh look ahead.
template <LoadRules kRules>
[[gnu::noinline]] void PutDownAndLookAhead(Carrier& carrier, const OpenField& field) {
  Settle(carrier);
  ++carrier.StepCount;
  const FieldPixels pixels{field.pixels, field.stride};
  std::int16_t NX = Add(carrier.X, carrier.DirX);
  std::int16_t NY = Add(carrier.Y, carrier.DirY);
  if constexpr (kRules == LoadRules::kConserving) {
    // Standing on a load, a put-down would write over it.
    if (pixels.Get(carrier.X, carrier.Y) != kLoadColor) PutDownAndBackAway(carrier, NX, NY, pixels);
    MoveKeepingLoads(carrier, NX, NY, pixels);
  } else {
    PutDownAndBackAway(carrier, NX, NY, pixels);
    MoveTo(carrier, NX, NY, pixels);
  }
  LookAhead(carrier, field);
}

// In order, five at a time (the default ten are two blocks): the loop's own
// count and branch then cost one instruction a step instead of three
// (callgrind, bench/run.sh).
template <typename StepOne>
inline void StepEach(std::span<Carrier* const> carriers, std::uint64_t ticks, StepOne step) {
  for (; ticks != 0; --ticks) {
    Carrier* const* next = carriers.data();
    Carrier* const* const end = next + carriers.size();
    for (; end - next >= 5; next += 5) {
      step(next[0]);
      step(next[1]);
      step(next[2]);
      step(next[3]);
      step(next[4]);
    }
    for (; next != end; ++next) step(*next);
  }
}

}  // namespace

// The same steps on the open field, bit for bit, in half the time of the
// checked ones (bench/step.sh). A free step, which renews no run and bounces
// off nothing, moves the pixels alone, or picks up a load too: its count and
// its move reach the fields when the carrier settles. The rest settle, step
// and look ahead again, out of line.
inline void Carrier::Step(const OpenField& field) {
  if (FreeSteps == 0) [[unlikely]]
    return StepAndLookAhead<LoadRules::kFaithful>(*this, field);
  platform::ColorIndex& ahead = field.pixels[Here + Ahead];
  if (ahead == platform::ColorIndex(kLoadColor)) [[unlikely]] {
    if (Loaded) return PutDownAndLookAhead<LoadRules::kFaithful>(*this, field);
    Loaded = true;
    Color = kLoadedCarrierColor;
  }
  --FreeSteps;
  field.pixels[Here] = platform::ColorIndex(kGroundColor);
  Here += Ahead;
  ahead = platform::ColorIndex(Color);
}

inline void Carrier::StepConserving(const OpenField& field) {
  if (FreeSteps == 0) [[unlikely]]
    return StepAndLookAhead<LoadRules::kConserving>(*this, field);
  constexpr auto kLoad = platform::ColorIndex(kLoadColor);
  platform::ColorIndex& ahead = field.pixels[Here + Ahead];
  if (ahead == kLoad) [[unlikely]] {
    if (Loaded) return PutDownAndLookAhead<LoadRules::kConserving>(*this, field);
    Loaded = true;
    Color = kLoadedCarrierColor;
  }
  --FreeSteps;
  if (field.pixels[Here] != kLoad) field.pixels[Here] = platform::ColorIndex(kGroundColor);
  Here += Ahead;
  // Over a load only to pick it up, which is the one write over a load.
  ahead = platform::ColorIndex(Color);
}

namespace {

// On a field larger than the caches a run walks into rows no one has touched
// for long: asked for some steps ahead, while the run is free that far, they
// come from memory in time. On a small one the asking costs more than it
// saves (bench/step.sh).
constexpr std::uint8_t kPrefetchSteps = 8;
inline void PrefetchAhead(const Carrier& carrier, const OpenField& field) {
  if (carrier.FreeSteps > kPrefetchSteps)
    __builtin_prefetch(field.pixels + carrier.Here + kPrefetchSteps * carrier.Ahead);
}

}  // namespace

// The field is copied, so that its values stay in registers for all the
// ticks: no pixel store can change a local.
void StepOnField(std::span<Carrier* const> carriers, std::uint64_t ticks, const OpenField& field,
                 LoadRules rules) {
  const OpenField here = field;
  for (Carrier* carrier : carriers) LookAhead(*carrier, here);
  const bool conserving = rules == LoadRules::kConserving;
  if (conserving && here.prefetch) {
    StepEach(carriers, ticks, [&here](Carrier* carrier) {
      carrier->StepConserving(here);
      PrefetchAhead(*carrier, here);
    });
  } else if (conserving) {
    StepEach(carriers, ticks, [&here](Carrier* carrier) { carrier->StepConserving(here); });
  } else if (here.prefetch) {
    StepEach(carriers, ticks, [&here](Carrier* carrier) {
      carrier->Step(here);
      PrefetchAhead(*carrier, here);
    });
  } else {
    StepEach(carriers, ticks, [&here](Carrier* carrier) { carrier->Step(here); });
  }
  for (Carrier* carrier : carriers) Settle(*carrier);
}
