#include "colony/carrier.h"

#include "colony/field.h"
#include "platform/console.h"
#include "platform/graph.h"
#include "platform/surface/colors.h"

namespace {

constexpr std::uint8_t kRunAfterTurn = 5;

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
inline void MoveTo(Carrier& carrier, std::int16_t NX, std::int16_t NY) {
  const std::int16_t X = carrier.X;
  const std::int16_t Y = carrier.Y;
  carrier.X = NX;
  carrier.Y = NY;
  PutPixel(X, Y, kGroundColor);
  PutPixel(NX, NY, carrier.Color);
}

// Drops the load where the carrier stands, beside the one ahead, and backs
// away: the position one step back, the target (NX, NY) one further.
inline void PutDownAndBackAway(Carrier& carrier, std::int16_t& NX, std::int16_t& NY) {
  carrier.Loaded = false;
  carrier.Color = kEmptyCarrierColor;
  PutPixel(carrier.X, carrier.Y, kLoadColor);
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
[[gnu::noinline]] void MeetLoad(Carrier& carrier, std::int16_t NX, std::int16_t NY) {
  if (!carrier.Loaded) {
    // Step onto the load; drawing over it in the loaded colour takes it.
    carrier.Loaded = true;
    carrier.Color = kLoadedCarrierColor;
  } else {
    PutDownAndBackAway(carrier, NX, NY);
  }
  MoveTo(carrier, NX, NY);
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

inline void MoveOn(Carrier& carrier) {
  std::int16_t NX;
  std::int16_t NY;
  Aim(carrier, NX, NY);
  if (GetPixel(NX, NY) == kLoadColor) [[unlikely]]
    return MeetLoad(carrier, NX, NY);
  MoveTo(carrier, NX, NY);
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

inline void LeaveKeepingLoad(std::int16_t X, std::int16_t Y) {
  if (GetPixel(X, Y) != kLoadColor) PutPixel(X, Y, kGroundColor);
}

inline void MoveKeepingLoads(Carrier& carrier, std::int16_t NX, std::int16_t NY) {
  LeaveKeepingLoad(carrier.X, carrier.Y);
  carrier.X = NX;
  carrier.Y = NY;
  if (GetPixel(NX, NY) != kLoadColor) PutPixel(NX, NY, carrier.Color);
}

[[gnu::noinline]] void MeetLoadKeepingLoads(Carrier& carrier, std::int16_t NX, std::int16_t NY) {
  if (!carrier.Loaded) {
    // The pick-up, the one write over a load: it is now held.
    carrier.Loaded = true;
    carrier.Color = kLoadedCarrierColor;
    LeaveKeepingLoad(carrier.X, carrier.Y);
    carrier.X = NX;
    carrier.Y = NY;
    PutPixel(NX, NY, kLoadedCarrierColor);
    return;
  }
  // Standing on a load, a put-down would write over it.
  if (GetPixel(carrier.X, carrier.Y) == kLoadColor) return MoveKeepingLoads(carrier, NX, NY);
  // The faithful put-down, with the step back and the landing keeping loads.
  PutDownAndBackAway(carrier, NX, NY);
  MoveKeepingLoads(carrier, NX, NY);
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
  if (GetPixel(NX, NY) == kLoadColor) [[unlikely]]
    return MeetLoadKeepingLoads(*this, NX, NY);
  MoveKeepingLoads(*this, NX, NY);
}
