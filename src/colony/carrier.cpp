#include "colony/carrier.h"

#include <algorithm>
#include <cstdint>
#include "colony/colony_run.h"
#include "colony/field.h"
#include "colony/load_map.h"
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
// the tick loop: inlined there it loses registers and costs more instructions
// a step (callgrind, bench/run.sh).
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

inline bool InBounds(std::ptrdiff_t p, std::ptrdiff_t low, std::size_t span) {
  return static_cast<std::size_t>(p - low) <= span;
}

// Within two of the bounds, where a put-down at the edge leaves a carrier.
inline bool NearBounds(std::ptrdiff_t p, std::ptrdiff_t low, std::size_t span) {
  return static_cast<std::size_t>(p - low + 2) <= span + 4;
}

// The move after the count. With the carrier near the bounds every pixel
// touched lies on the surface, so the bounce and the rules go to the pixels
// unchecked, the common move as MoveTo and MoveKeepingLoads make it; a
// carrier further out takes the checked road. Near the bounds, the sums need
// no 16-bit wrap.
template <LoadRules kRules>
inline void AimAndMoveOnField(Carrier& carrier, const OpenField& field) {
  std::ptrdiff_t x = std::ptrdiff_t{carrier.X} + carrier.DirX;
  std::ptrdiff_t y = std::ptrdiff_t{carrier.Y} + carrier.DirY;
  const bool x_in = InBounds(x, field.left, field.columns);
  const bool y_in = InBounds(y, field.top, field.rows);
  if (!(x_in && y_in)) [[unlikely]] {
    if (!NearBounds(carrier.X, field.left, field.columns) ||
        !NearBounds(carrier.Y, field.top, field.rows)) {
      if constexpr (kRules == LoadRules::kConserving)
        return AimAndMoveKeepingLoads(carrier);
      else
        return AimAndMoveOn(carrier);
    }
    if (!x_in) {
      carrier.DirX = Negate(carrier.DirX);
      x = std::ptrdiff_t{carrier.X} + carrier.DirX;
    }
    if (!y_in) {
      carrier.DirY = Negate(carrier.DirY);
      y = std::ptrdiff_t{carrier.Y} + carrier.DirY;
    }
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

// A direction as a look ahead meets it: just drawn, a coin toss to any
// branch on its sign; or kept (a bounce, a put-down, the cycle at the edge),
// which repeats, and there a branch the processor predicts costs less than
// the masks (a tenth of the step either way, bench/step.sh).
enum class Heading { kDrawn, kKept };

// How many steps from p in direction d keep the target within low ..
// low + span: none unless the first does.
template <Heading kHeading>
inline std::ptrdiff_t StepsInBounds(std::ptrdiff_t p, std::ptrdiff_t d, std::ptrdiff_t low,
                                    std::size_t span) {
  const bool first_in = static_cast<std::size_t>(p + d - low) <= span;
  if constexpr (kHeading == Heading::kDrawn) {
    // In masks: written with ?:, the compiler branches on the sign of d.
    const std::ptrdiff_t forward = -std::ptrdiff_t{d > 0};
    const std::ptrdiff_t backward = -std::ptrdiff_t{d < 0};
    const std::ptrdiff_t steps = ((low + static_cast<std::ptrdiff_t>(span) - p) & forward) |
                                 ((p - low) & backward) | (kMaxFreeSteps & ~(forward | backward));
    return steps & -std::ptrdiff_t{first_in && d * d <= 1};
  } else {
    const std::ptrdiff_t to_edge = d > 0 ? low + static_cast<std::ptrdiff_t>(span) - p : p - low;
    const std::ptrdiff_t steps = d == 0 ? kMaxFreeSteps : to_edge;
    return first_in && d * d <= 1 ? steps : 0;
  }
}

// Readies the carrier for the common step on the field: how many coming
// steps renew no run and have their target in bounds, and where in the
// field's array it stands and steps to. Always inlined: left to the
// compiler, whether it is depends on the size of the whole program, and out
// of line it costs the step instructions (callgrind, bench/step.sh).
template <Heading kHeading = Heading::kKept>
[[gnu::always_inline]] inline void LookAhead(Carrier& carrier, const OpenField& field) {
  const auto next_count = static_cast<std::uint8_t>(carrier.StepCount + 1);
  std::ptrdiff_t free = next_count >= carrier.RunLength ? 0 : carrier.RunLength - next_count;
  free =
      std::min(free, StepsInBounds<kHeading>(carrier.X, carrier.DirX, field.left, field.columns));
  free = std::min(free, StepsInBounds<kHeading>(carrier.Y, carrier.DirY, field.top, field.rows));
  carrier.Ahead = carrier.DirY * field.stride + carrier.DirX;
  // Standing still, no step ends anywhere else.
  if (carrier.Ahead == 0) free = 0;
  carrier.FreeAtLook = static_cast<std::uint8_t>(free);
  // With no free step the pixel is never used: any in the array will do,
  // wherever off the field the checked road has taken the carrier.
  const std::ptrdiff_t at = free == 0 ? 0 : carrier.Y * field.stride + carrier.X;
  carrier.Here = field.pixels + at;
  carrier.Stop = carrier.Here + free * carrier.Ahead;
}

// The free steps since the last look ahead moved only the pixels: their
// count and their moves go into the carrier's fields now. Mostly they are
// all taken; amid them (a put-down, the end of the ticks) the pixel's row
// and column tell how many, the row by a multiply: a division would cost
// tens of cycles a put-down, which the lone carrier makes every third step.
inline std::ptrdiff_t FreeStepsTaken(const Carrier& carrier, const OpenField& field) {
  if (carrier.Here == carrier.Stop) return carrier.FreeAtLook;
  const auto at = static_cast<std::uint64_t>(carrier.Here - field.pixels);
  auto y = static_cast<std::ptrdiff_t>((at * field.row_reciprocal) >> 32);
  std::ptrdiff_t x = static_cast<std::ptrdiff_t>(at) - y * field.stride;
  // The reciprocal is rounded up: the row is at most one too far.
  if (x < 0) {
    --y;
    x += field.stride;
  }
  return carrier.DirX != 0 ? (x - carrier.X) * carrier.DirX : (y - carrier.Y) * carrier.DirY;
}

inline void Settle(Carrier& carrier, const OpenField& field) {
  const std::ptrdiff_t taken = FreeStepsTaken(carrier, field);
  carrier.StepCount = static_cast<std::uint8_t>(carrier.StepCount + taken);
  carrier.X = static_cast<std::int16_t>(carrier.X + taken * carrier.DirX);
  carrier.Y = static_cast<std::int16_t>(carrier.Y + taken * carrier.DirY);
  carrier.FreeAtLook = static_cast<std::uint8_t>(carrier.FreeAtLook - taken);
}

// On a field larger than the caches a run walks into rows no one has touched
// for long: asked for some steps ahead, while the run is free that far, they
// come from memory in time. On a small one the asking costs more than it
// saves (bench/step.sh).
constexpr std::ptrdiff_t kPrefetchSteps = 8;
inline void PrefetchSteps(const Carrier& carrier, std::ptrdiff_t steps) {
  // Past the run's end, or even the field's, the asking does no harm.
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(carrier.Here) +
                                                   steps * carrier.Ahead));
}
inline void PrefetchAhead(const Carrier& carrier) {
  PrefetchSteps(carrier, kPrefetchSteps);
}
// A new run's first steps, before the steps' own asking reaches that far
// ahead: quicker steps on the largest fields (bench/run.sh).
inline void PrefetchRunStart(const Carrier& carrier) {
  for (std::ptrdiff_t steps = 1; steps < kPrefetchSteps; ++steps) PrefetchSteps(carrier, steps);
}

// Any step on the field, and then a fresh look ahead.
template <LoadRules kRules>
[[gnu::noinline]] void StepAndLookAhead(Carrier& carrier, const OpenField& field) {
  Settle(carrier, field);
  ++carrier.StepCount;
  const bool renewed = carrier.StepCount >= carrier.RunLength;
  if (renewed) [[unlikely]]
    DrawNewRun(carrier);
  AimAndMoveOnField<kRules>(carrier, field);
  if (renewed)
    LookAhead<Heading::kDrawn>(carrier, field);
  else
    LookAhead<Heading::kKept>(carrier, field);
  if (field.prefetch) PrefetchRunStart(carrier);
}

// After a free step's put-down at the carrier's pixel, landed on `landing`,
// two steps back: the carrier's fields, and the coming steps of the short run
// after it free when its first and last targets are in bounds, as every one
// between then is. Otherwise none are, and the next step looks ahead (a
// carrier in the endless put-down cycle at the edge).
inline void BackAwayOnField(Carrier& carrier, const OpenField& field,
                            platform::ColorIndex* landing) {
  // In locals: the carrier's 16-bit fields, stored and read back as one
  // wider word, would stall the load.
  const std::ptrdiff_t taken = FreeStepsTaken(carrier, field);
  const std::int16_t DirX = Negate(carrier.DirX);
  const std::int16_t DirY = Negate(carrier.DirY);
  // Taken steps on, then two back.
  const auto X = static_cast<std::int16_t>(carrier.X + (2 - taken) * DirX);
  const auto Y = static_cast<std::int16_t>(carrier.Y + (2 - taken) * DirY);
  const std::ptrdiff_t ahead = -carrier.Ahead;
  carrier.Loaded = false;
  carrier.Color = kEmptyCarrierColor;
  carrier.DirX = DirX;
  carrier.DirY = DirY;
  carrier.X = X;
  carrier.Y = Y;
  carrier.RunLength = kRunAfterTurn;
  carrier.StepCount = 0;
  constexpr std::ptrdiff_t kLast = kRunAfterTurn - 1;
  const bool free = InBounds(X + DirX, field.left, field.columns) &&
                    InBounds(X + kLast * DirX, field.left, field.columns) &&
                    InBounds(Y + DirY, field.top, field.rows) &&
                    InBounds(Y + kLast * DirY, field.top, field.rows);
  const std::ptrdiff_t free_steps = free ? kLast : 0;
  carrier.FreeAtLook = static_cast<std::uint8_t>(free_steps);
  carrier.Here = landing;
  carrier.Ahead = ahead;
  carrier.Stop = landing + free_steps * ahead;
}

// A free step that meets a load with a load held, under the faithful rules:
// the put-down and the step back made on the offsets.
[[gnu::noinline]] void PutDownOnField(Carrier& carrier, const OpenField& field) {
  platform::ColorIndex* here = carrier.Here;
  const std::ptrdiff_t back = -carrier.Ahead;
  *here = platform::ColorIndex(kLoadColor);
  here += back;
  *here = platform::ColorIndex(kGroundColor);
  here += back;
  *here = platform::ColorIndex(kEmptyCarrierColor);
  BackAwayOnField(carrier, field, here);
}

// The same under the conserving rules, the step back and the landing keeping
// the loads there; standing on a load, which a put-down would write over,
// the carrier keeps its own and walks on over the one ahead, a free step
// still, unseen on both.
[[gnu::noinline]] void PutDownKeepingLoadsOnField(Carrier& carrier, const OpenField& field) {
  constexpr auto kLoad = platform::ColorIndex(kLoadColor);
  platform::ColorIndex* here = carrier.Here;
  if (*here == kLoad) {
    carrier.Here = here + carrier.Ahead;
    return;
  }
  // Without branches, as the free step leaves its pixel (loads lie at random,
  // so these were mispredicted): a load one back stays, anything else goes
  // to the ground; two back, the carrier is drawn (2) unless a load (1) lies.
  static_assert(kEmptyCarrierColor == kLoadColor + 1);
  const std::ptrdiff_t back = -carrier.Ahead;
  *here = kLoad;
  here += back;
  *here = platform::ColorIndex(*here == kLoad);
  here += back;
  *here = platform::ColorIndex(kEmptyCarrierColor - (*here == kLoad));
  BackAwayOnField(carrier, field, here);
}

// In order, five at a time (the default ten are two blocks): the loop's own
// count and branch then cost fewer instructions a step (callgrind,
// bench/run.sh).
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
  if (Here == Stop) [[unlikely]]
    return StepAndLookAhead<LoadRules::kFaithful>(*this, field);
  platform::ColorIndex& ahead = Here[Ahead];
  if (ahead == platform::ColorIndex(kLoadColor)) [[unlikely]] {
    if (Loaded) return PutDownOnField(*this, field);
    Loaded = true;
    Color = kLoadedCarrierColor;
  }
  *Here = platform::ColorIndex(kGroundColor);
  Here += Ahead;
  ahead = platform::ColorIndex(Color);
}

inline void Carrier::StepConserving(const OpenField& field) {
  if (Here == Stop) [[unlikely]]
    return StepAndLookAhead<LoadRules::kConserving>(*this, field);
  constexpr auto kLoad = platform::ColorIndex(kLoadColor);
  platform::ColorIndex& ahead = Here[Ahead];
  if (ahead == kLoad) [[unlikely]] {
    if (Loaded) return PutDownKeepingLoadsOnField(*this, field);
    Loaded = true;
    Color = kLoadedCarrierColor;
  }
  // A load lying here stays, anything else goes to the ground: as the
  // colours are 0 and 1, the comparison is the pixel, with no branch.
  static_assert(kGroundColor == 0 && kLoadColor == 1);
  *Here = platform::ColorIndex(*Here == kLoad);
  Here += Ahead;
  // Over a load only to pick it up, which is the one write over a load.
  ahead = platform::ColorIndex(Color);
}

// The same, but the carrier is not drawn where it steps to: what a step asks
// of a pixel is only whether it holds a load, which the ground under an
// undrawn carrier answers as its image does, and a pick-up still writes over
// the load it takes. Leaving still writes, so that a load put down under the
// carrier is erased as ever. The last tick of a batch is stepped drawn: each
// carrier then writes its old pixel and its new one, and so the whole
// picture is as after every tick.
inline void Carrier::StepUndrawn(const OpenField& field) {
  if (Here == Stop) [[unlikely]]
    return StepAndLookAhead<LoadRules::kFaithful>(*this, field);
  constexpr auto kGround = platform::ColorIndex(kGroundColor);
  platform::ColorIndex& ahead = Here[Ahead];
  if (ahead == platform::ColorIndex(kLoadColor)) [[unlikely]] {
    if (Loaded) return PutDownOnField(*this, field);
    Loaded = true;
    Color = kLoadedCarrierColor;
    // Taken, the load is no load any more.
    ahead = platform::ColorIndex(Color);
  }
  *Here = kGround;
  Here += Ahead;
}

// The same under the conserving rules: leaving keeps a load lying there.
inline void Carrier::StepConservingUndrawn(const OpenField& field) {
  if (Here == Stop) [[unlikely]]
    return StepAndLookAhead<LoadRules::kConserving>(*this, field);
  constexpr auto kLoad = platform::ColorIndex(kLoadColor);
  platform::ColorIndex& ahead = Here[Ahead];
  if (ahead == kLoad) [[unlikely]] {
    if (Loaded) return PutDownKeepingLoadsOnField(*this, field);
    Loaded = true;
    Color = kLoadedCarrierColor;
    ahead = platform::ColorIndex(Color);
  }
  *Here = platform::ColorIndex(*Here == kLoad);
  Here += Ahead;
}

// The field is copied, so that its values stay in registers for all the
// ticks: no pixel store can change a local. A function of its own, so that
// its registers are its loop's alone: inlined into the run, where the field's
// size is now read at run time, the loop kept the pixels' address on the
// stack, more instructions a step (callgrind, bench/step.sh).
[[gnu::noinline]] void StepOnField(std::span<Carrier* const> carriers, std::uint64_t ticks,
                                   const OpenField& field, LoadRules rules) {
  const OpenField here = field;
  for (Carrier* carrier : carriers) LookAhead(*carrier, here);
  const bool conserving = rules == LoadRules::kConserving;
  const std::uint64_t undrawn = ticks == 0 ? 0 : ticks - 1;
  const std::uint64_t drawn = ticks - undrawn;
  if (conserving && here.prefetch) {
    StepEach(carriers, undrawn, [&here](Carrier* carrier) {
      carrier->StepConservingUndrawn(here);
      PrefetchAhead(*carrier);
    });
    StepEach(carriers, drawn, [&here](Carrier* carrier) {
      carrier->StepConserving(here);
      PrefetchAhead(*carrier);
    });
  } else if (conserving) {
    StepEach(carriers, undrawn,
             [&here](Carrier* carrier) { carrier->StepConservingUndrawn(here); });
    StepEach(carriers, drawn, [&here](Carrier* carrier) { carrier->StepConserving(here); });
  } else if (here.prefetch) {
    StepEach(carriers, undrawn, [&here](Carrier* carrier) {
      carrier->StepUndrawn(here);
      PrefetchAhead(*carrier);
    });
    StepEach(carriers, drawn, [&here](Carrier* carrier) {
      carrier->Step(here);
      PrefetchAhead(*carrier);
    });
  } else {
    StepEach(carriers, undrawn, [&here](Carrier* carrier) { carrier->StepUndrawn(here); });
    StepEach(carriers, drawn, [&here](Carrier* carrier) { carrier->Step(here); });
  }
  for (Carrier* carrier : carriers) Settle(*carrier, here);
}

namespace {

// The steps on a field with a load map (load_map.h), for every tick of a
// batch but its last. Loads lie where the map's bits say, and every other
// pixel the carriers may reach is ground: the carriers' images are erased
// as the batch begins, and the pixel under an undrawn carrier is ground, so
// that leaving writes only where a load was put down under it. The bytes
// then change only where a load is taken, put down or erased, and a walk
// over the ground reads the map alone, eight times smaller than the surface.

inline bool LoadAt(const std::uint64_t* bits, std::ptrdiff_t at) {
  return (bits[at >> 6] >> (at & 63) & 1) != 0;
}

// The load at `at`, if one lies there, gone: the pixel is ground.
inline void EraseLoad(std::uint64_t* bits, platform::ColorIndex* pixels, std::ptrdiff_t at) {
  bits[at >> 6] &= ~(std::uint64_t{1} << (at & 63));
  pixels[at] = platform::ColorIndex(kGroundColor);
}

inline void PutLoad(std::uint64_t* bits, platform::ColorIndex* pixels, std::ptrdiff_t at) {
  bits[at >> 6] |= std::uint64_t{1} << (at & 63);
  pixels[at] = platform::ColorIndex(kLoadColor);
}

// The rules' pixels on the map: what shows a carrier shows ground, and a
// write of anything but a load erases the load there, if any.
struct MappedPixels {
  platform::ColorIndex* pixels;
  std::ptrdiff_t stride;
  std::uint64_t* bits;
  std::uint16_t Get(std::int16_t X, std::int16_t Y) const {
    return LoadAt(bits, Y * stride + X) ? kLoadColor : kGroundColor;
  }
  void Put(std::int16_t X, std::int16_t Y, std::uint8_t Color) const {
    const std::ptrdiff_t at = Y * stride + X;
    if (Color == kLoadColor)
      PutLoad(bits, pixels, at);
    else if (LoadAt(bits, at))
      EraseLoad(bits, pixels, at);
  }
};

// A carrier's image, unless a load shows there, is ground as the batch
// begins: it would be left that way at the carrier's first step.
inline void EraseImage(const Carrier& carrier, const OpenField& field, const std::uint64_t* bits) {
  if (!OnSurface(static_cast<std::uint16_t>(carrier.X), static_cast<std::uint16_t>(carrier.Y)))
    return;
  const std::ptrdiff_t at = carrier.Y * field.stride + carrier.X;
  if (!LoadAt(bits, at)) field.pixels[at] = platform::ColorIndex(kGroundColor);
}

// AimAndMoveOnField on the map.
template <LoadRules kRules>
inline void AimAndMoveOnMap(Carrier& carrier, const OpenField& field, std::uint64_t* bits) {
  const MappedPixels pixels{field.pixels, field.stride, bits};
  std::ptrdiff_t x = std::ptrdiff_t{carrier.X} + carrier.DirX;
  std::ptrdiff_t y = std::ptrdiff_t{carrier.Y} + carrier.DirY;
  const bool x_in = InBounds(x, field.left, field.columns);
  const bool y_in = InBounds(y, field.top, field.rows);
  if (!(x_in && y_in)) [[unlikely]] {
    if (!NearBounds(carrier.X, field.left, field.columns) ||
        !NearBounds(carrier.Y, field.top, field.rows)) {
      // The checked road writes the surface, within two of where the carrier
      // ends: the map follows, and the carrier's image goes.
      if constexpr (kRules == LoadRules::kConserving)
        AimAndMoveKeepingLoads(carrier);
      else
        AimAndMoveOn(carrier);
      ReadLoadsAround(bits, carrier.X, carrier.Y);
      return EraseImage(carrier, field, bits);
    }
    if (!x_in) {
      carrier.DirX = Negate(carrier.DirX);
      x = std::ptrdiff_t{carrier.X} + carrier.DirX;
    }
    if (!y_in) {
      carrier.DirY = Negate(carrier.DirY);
      y = std::ptrdiff_t{carrier.Y} + carrier.DirY;
    }
  }
  const auto NX = static_cast<std::int16_t>(x);
  const auto NY = static_cast<std::int16_t>(y);
  if constexpr (kRules == LoadRules::kConserving)
    LookAndMoveKeepingLoads(carrier, NX, NY, pixels);
  else
    LookAndMove(carrier, NX, NY, pixels);
}

// The map's line for the pixel at `at`, a free run's steps ahead.
inline void PrefetchMap(const std::uint64_t* bits, std::ptrdiff_t at) {
  // Before the map's start, the asking does no harm either.
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(bits) +
                                                   static_cast<std::uintptr_t>(at >> 3)));
}
inline void PrefetchMapAhead(const Carrier& carrier, const OpenField& field,
                             const std::uint64_t* bits) {
  PrefetchMap(bits, carrier.Here - field.pixels + kPrefetchSteps * carrier.Ahead);
}

template <LoadRules kRules>
[[gnu::noinline]] void StepAndLookAheadOnMap(Carrier& carrier, const OpenField& field,
                                             std::uint64_t* bits) {
  Settle(carrier, field);
  ++carrier.StepCount;
  const bool renewed = carrier.StepCount >= carrier.RunLength;
  if (renewed) [[unlikely]]
    DrawNewRun(carrier);
  AimAndMoveOnMap<kRules>(carrier, field, bits);
  if (renewed)
    LookAhead<Heading::kDrawn>(carrier, field);
  else
    LookAhead<Heading::kKept>(carrier, field);
  PrefetchMapAhead(carrier, field, bits);
}

// PutDownOnField on the map: the load where the carrier stands, the pixels
// one and two back ground.
[[gnu::noinline]] void PutDownOnMap(Carrier& carrier, const OpenField& field, std::uint64_t* bits) {
  const std::ptrdiff_t at = carrier.Here - field.pixels;
  const std::ptrdiff_t back = -carrier.Ahead;
  PutLoad(bits, field.pixels, at);
  if (LoadAt(bits, at + back)) EraseLoad(bits, field.pixels, at + back);
  if (LoadAt(bits, at + 2 * back)) EraseLoad(bits, field.pixels, at + 2 * back);
  BackAwayOnField(carrier, field, carrier.Here + 2 * back);
  PrefetchMapAhead(carrier, field, bits);
}

// A load ahead or under the carrier, under the faithful rules.
[[gnu::noinline]] void MeetOnMap(Carrier& carrier, const OpenField& field, std::uint64_t* bits) {
  const std::ptrdiff_t at = carrier.Here - field.pixels;
  if (LoadAt(bits, at + carrier.Ahead)) {
    if (carrier.Loaded) return PutDownOnMap(carrier, field, bits);
    carrier.Loaded = true;
    carrier.Color = kLoadedCarrierColor;
    EraseLoad(bits, field.pixels, at + carrier.Ahead);
  }
  // Put down under it by another carrier, and erased as it leaves.
  if (LoadAt(bits, at)) EraseLoad(bits, field.pixels, at);
  carrier.Here += carrier.Ahead;
  PrefetchMapAhead(carrier, field, bits);
}

inline void StepOnMap(Carrier& carrier, const OpenField& field, std::uint64_t* bits) {
  if (carrier.Here == carrier.Stop) [[unlikely]]
    return StepAndLookAheadOnMap<LoadRules::kFaithful>(carrier, field, bits);
  const std::ptrdiff_t at = carrier.Here - field.pixels;
  const std::ptrdiff_t next = at + carrier.Ahead;
  if (LoadAt(bits, next) || LoadAt(bits, at)) [[unlikely]]
    return MeetOnMap(carrier, field, bits);
  carrier.Here += carrier.Ahead;
  PrefetchMap(bits, next + kPrefetchSteps * carrier.Ahead);
}

// Under the conserving rules, leaving keeps the load or the ground there, so
// writes nothing; the put-down keeps what lies one and two back, as the
// ground there stays ground.
[[gnu::noinline]] void MeetKeepingLoadsOnMap(Carrier& carrier, const OpenField& field,
                                             std::uint64_t* bits) {
  const std::ptrdiff_t at = carrier.Here - field.pixels;
  if (!carrier.Loaded) {
    carrier.Loaded = true;
    carrier.Color = kLoadedCarrierColor;
    EraseLoad(bits, field.pixels, at + carrier.Ahead);
  } else if (!LoadAt(bits, at)) {
    PutLoad(bits, field.pixels, at);
    BackAwayOnField(carrier, field, carrier.Here - 2 * carrier.Ahead);
    return PrefetchMapAhead(carrier, field, bits);
  }
  carrier.Here += carrier.Ahead;
  PrefetchMapAhead(carrier, field, bits);
}

inline void StepConservingOnMap(Carrier& carrier, const OpenField& field, std::uint64_t* bits) {
  if (carrier.Here == carrier.Stop) [[unlikely]]
    return StepAndLookAheadOnMap<LoadRules::kConserving>(carrier, field, bits);
  const std::ptrdiff_t next = carrier.Here - field.pixels + carrier.Ahead;
  if (LoadAt(bits, next)) [[unlikely]]
    return MeetKeepingLoadsOnMap(carrier, field, bits);
  carrier.Here += carrier.Ahead;
  PrefetchMap(bits, next + kPrefetchSteps * carrier.Ahead);
}

}  // namespace

// The ticks but the last on the map, the last drawn as on any field; then
// the map is read again where that tick wrote, within two of each carrier.
[[gnu::noinline]] void StepOnField(std::span<Carrier* const> carriers, std::uint64_t ticks,
                                   const OpenField& field, LoadRules rules, LoadMap& loads) {
  if (field.columns == 0) {
    StepOnField(carriers, ticks, field, rules);
    return loads.Read();
  }
  const OpenField here = field;
  std::uint64_t* const bits = loads.bits();
  const std::uint64_t undrawn = ticks == 0 ? 0 : ticks - 1;
  const std::uint64_t drawn = ticks - undrawn;
  for (Carrier* carrier : carriers) {
    LookAhead(*carrier, here);
    if (undrawn != 0) EraseImage(*carrier, here, bits);
  }
  // Not five at a time, as StepEach steps them: on the map that saves no
  // time.
  const bool conserving = rules == LoadRules::kConserving;
  for (std::uint64_t tick = 0; tick < undrawn; ++tick) {
    if (conserving)
      for (Carrier* carrier : carriers) StepConservingOnMap(*carrier, here, bits);
    else
      for (Carrier* carrier : carriers) StepOnMap(*carrier, here, bits);
  }
  for (Carrier* carrier : carriers) Settle(*carrier, here);
  if (drawn == 0) return;
  StepOnField(carriers, drawn, field, rules);
  for (Carrier* carrier : carriers) ReadLoadsAround(bits, carrier->X, carrier->Y);
}
