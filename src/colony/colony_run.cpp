#include "colony/colony_run.h"

#include <cstdint>

#include "colony/carrier.h"
#include "colony/field.h"
#include "platform/console.h"
#include "platform/graph.h"

namespace {

constexpr std::int16_t kMargin = 10;
constexpr std::uint16_t kScatterBound = 300;
constexpr std::int16_t kStartX = 100;
constexpr std::int16_t kStartY = 100;
constexpr std::uint8_t kStartColor = 2;
constexpr std::uint16_t kTickDelayMs = 30;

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
  LoadCount = kScatterBound;
  Randomize();
  ScatterLoads();

  // Ten carriers, each in a variable of its own, always taken in this order.
  Carrier* carrier1 = New<Carrier>(kStartX, kStartY, kStartColor);
  Carrier* carrier2 = New<Carrier>(kStartX, kStartY, kStartColor);
  Carrier* carrier3 = New<Carrier>(kStartX, kStartY, kStartColor);
  Carrier* carrier4 = New<Carrier>(kStartX, kStartY, kStartColor);
  Carrier* carrier5 = New<Carrier>(kStartX, kStartY, kStartColor);
  Carrier* carrier6 = New<Carrier>(kStartX, kStartY, kStartColor);
  Carrier* carrier7 = New<Carrier>(kStartX, kStartY, kStartColor);
  Carrier* carrier8 = New<Carrier>(kStartX, kStartY, kStartColor);
  Carrier* carrier9 = New<Carrier>(kStartX, kStartY, kStartColor);
  Carrier* carrier10 = New<Carrier>(kStartX, kStartY, kStartColor);

  // The key is tested only after a whole tick, so all carriers make equal steps.
  TicksBegin();
  do {
    carrier1->Step();
    carrier2->Step();
    carrier3->Step();
    carrier4->Step();
    carrier5->Step();
    carrier6->Step();
    carrier7->Step();
    carrier8->Step();
    carrier9->Step();
    carrier10->Step();
    Delay(kTickDelayMs);
  } while (!KeyPressed());
  ReadKey();

  Dispose(carrier1);
  Dispose(carrier2);
  Dispose(carrier3);
  Dispose(carrier4);
  Dispose(carrier5);
  Dispose(carrier6);
  Dispose(carrier7);
  Dispose(carrier8);
  Dispose(carrier9);
  Dispose(carrier10);

  CountLoads();
}
