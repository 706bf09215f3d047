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

void Carrier::Step() {
  ++StepCount;
  if (StepCount >= RunLength) {
    do {
      DirX = static_cast<std::int16_t>(Random(3) - 1);
      DirY = static_cast<std::int16_t>(Random(3) - 1);
    } while (DirX == 0 && DirY == 0);
    RunLength = static_cast<std::uint8_t>(Random(100));
    StepCount = 0;
  }

  std::int16_t NX = Add(X, DirX);
  if (NX < Left || NX > Right) {
    DirX = Negate(DirX);
    NX = Add(X, DirX);
  }
  std::int16_t NY = Add(Y, DirY);
  if (NY < Top || NY > Bottom) {
    DirY = Negate(DirY);
    NY = Add(Y, DirY);
  }

  if (GetPixel(NX, NY) == kLoadColor) {
    if (!Loaded) {
      // Step onto the load; drawing over it in the loaded colour takes it.
      Loaded = true;
      Color = kLoadedColor;
    } else {
      // Drop the load where we stand, beside the one ahead, and back away.
      Loaded = false;
      Color = kEmptyColor;
      PutPixel(X, Y, kLoadColor);
      DirX = Negate(DirX);
      DirY = Negate(DirY);
      X = Add(X, DirX);
      Y = Add(Y, DirY);
      NX = Add(X, DirX);
      NY = Add(Y, DirY);
      RunLength = kRunAfterTurn;
      StepCount = 0;
    }
  }

  PutPixel(X, Y, 0);
  PutPixel(NX, NY, Color);
  X = NX;
  Y = NY;
}
