#include "colony/carrier.h"

#include "colony/field.h"
#include "platform/console.h"
#include "platform/graph.h"

namespace {

constexpr std::uint16_t kLoadColor = 1;
constexpr std::uint8_t kEmptyColor = 2;
constexpr std::uint8_t kLoadedColor = 3;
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
  PutPixel(X, Y, 0);
  PutPixel(NX, NY, carrier.Color);
}

// A load lies at (NX, NY), the pixel ahead.
[[gnu::noinline]] void MeetLoad(Carrier& carrier, std::int16_t NX, std::int16_t NY) {
  if (!carrier.Loaded) {
    // Step onto the load; drawing over it in the loaded colour takes it.
    carrier.Loaded = true;
    carrier.Color = kLoadedColor;
  } else {
    // Drop the load where we stand, beside the one ahead, and back away.
    carrier.Loaded = false;
    carrier.Color = kEmptyColor;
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
  MoveTo(carrier, NX, NY);
}

// One pixel on in the current direction, bouncing off the field bounds.
inline void MoveOn(Carrier& carrier) {
  std::int16_t NX = Add(carrier.X, carrier.DirX);
  if (NX < Left || NX > Right) [[unlikely]] {
    carrier.DirX = Negate(carrier.DirX);
    NX = Add(carrier.X, carrier.DirX);
  }
  std::int16_t NY = Add(carrier.Y, carrier.DirY);
  if (NY < Top || NY > Bottom) [[unlikely]] {
    carrier.DirY = Negate(carrier.DirY);
    NY = Add(carrier.Y, carrier.DirY);
  }
  if (GetPixel(NX, NY) == kLoadColor) [[unlikely]]
    return MeetLoad(carrier, NX, NY);
  MoveTo(carrier, NX, NY);
}

// A new direction, never standing still, and a new run length; then the move.
[[gnu::noinline]] void RenewRunAndMoveOn(Carrier& carrier) {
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
