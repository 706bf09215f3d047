// A million seeded ticks, checked as they go: the field's promises hold for
// every carrier at every tick and for the whole surface along the way.
#include <gtest/gtest.h>

#include <array>

#include "colony/carrier.h"
#include "colony/colony_run.h"
#include "colony/field.h"
#include "platform/console.h"
#include "platform/graph.h"
#include "platform/runtime/seams.h"
#include "platform/setup.h"

namespace {

bool InBounds(std::int16_t x, std::int16_t y) {
  return x >= Left && x <= Right && y >= Top && y <= Bottom;
}

bool NearBounds(std::int16_t x, std::int16_t y) {
  return x >= Left - 2 && x <= Right + 2 && y >= Top - 2 && y <= Bottom + 2;
}

// Loads and loaded carriers only within the bounds, anything else within two
// pixels of them, and the census equal to the colour-1 and colour-3 pixels.
void CheckSurface() {
  unsigned shown_loads = 0;
  for (std::int16_t y = 0; y <= GetMaxY(); ++y) {
    for (std::int16_t x = 0; x <= GetMaxX(); ++x) {
      const auto color = GetPixel(x, y);
      if (color == 1 || color == 3) {
        ++shown_loads;
        ASSERT_TRUE(InBounds(x, y)) << "colour " << color << " at " << x << "," << y;
      }
      if (color == 2) {
        ASSERT_TRUE(NearBounds(x, y)) << x << "," << y;
      }
    }
  }
  CountLoads();
  ASSERT_EQ(LoadCount, shown_loads);
}

TEST(LongRun, AMillionTicksKeepEveryCarrierNearTheFieldAndEveryLoadInIt) {
  platform::Settings settings;
  settings.display = platform::DisplayKind::kNone;
  settings.seed = 20261222;
  platform::Configure(settings);
  platform::SetRandomDraw(nullptr);
  std::int16_t driver = 1, mode = 1;
  InitGraph(driver, mode, "");
  ASSERT_TRUE(platform::shared_surface.open);
  SetFieldBounds();
  LoadCount = 300;
  Randomize();
  ScatterLoads();
  std::array<Carrier*, 10> carriers;
  for (auto& carrier : carriers) carrier = New<Carrier>(100, 100, 2);

  for (int tick = 1; tick <= 1'000'000; ++tick) {
    for (Carrier* carrier : carriers) {
      carrier->Step();
      ASSERT_EQ(carrier->Color, carrier->Loaded ? 3 : 2) << "tick " << tick;
      ASSERT_TRUE(carrier->DirX != 0 || carrier->DirY != 0) << "tick " << tick;
      if (carrier->Loaded) {
        ASSERT_TRUE(InBounds(carrier->X, carrier->Y)) << "tick " << tick;
      } else {
        ASSERT_TRUE(NearBounds(carrier->X, carrier->Y)) << "tick " << tick;
      }
    }
    if (tick % 10'000 == 0) {
      ASSERT_NO_FATAL_FAILURE(CheckSurface()) << "tick " << tick;
    }
  }
  for (Carrier* carrier : carriers) Dispose(carrier);
  ASSERT_NO_FATAL_FAILURE(CheckSurface());
  EXPECT_GT(LoadCount, 0);
  CloseGraph();
}

}  // namespace
