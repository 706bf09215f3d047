#include "colony/colony_run.h"

#include <cstdint>
#include <vector>

#include "colony/carrier.h"
#include "colony/field.h"
#include "platform/console.h"
#include "platform/graph.h"

namespace {

constexpr std::int16_t kMargin = 10;
constexpr std::int16_t kStartX = 100;
constexpr std::int16_t kStartY = 100;
constexpr std::uint8_t kStartColor = 2;
constexpr std::uint16_t kTickDelayMs = 30;

// In order, five at a time (the default ten are two blocks): the loop's own
// count and branch then cost one instruction a step instead of three
// (callgrind, bench/run.sh).
void StepAll(const std::vector<Carrier*>& carriers) {
  Carrier* const* next = carriers.data();
  Carrier* const* const end = next + carriers.size();
  for (; end - next >= 5; next += 5) {
    next[0]->Step();
    next[1]->Step();
    next[2]->Step();
    next[3]->Step();
    next[4]->Step();
  }
  for (; next != end; ++next) (*next)->Step();
}

}  // namespace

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
    PutPixel(x, y, 1);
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
      if (GetPixel(px, py) == 1) ++LoadCount;
      if (GetPixel(px, py) == 3) ++LoadCount;
    }
  }
}

void RunColony() {
  SetFieldBounds();
  LoadCount = ScatterBound;
  Randomize();
  ScatterLoads();

  // Created, stepped and disposed of always in this order.
  std::vector<Carrier*> carriers(CarrierCount);
  for (Carrier*& carrier : carriers) carrier = New<Carrier>(kStartX, kStartY, kStartColor);

  // The key is tested only after a whole tick, so all carriers make equal steps.
  TicksBegin();
  do {
    StepAll(carriers);
    Delay(kTickDelayMs);
  } while (!KeyPressed());
  ReadKey();

  for (Carrier* carrier : carriers) Dispose(carrier);

  CountLoads();
}
