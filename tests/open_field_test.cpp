// The carriers' steps on the open field against their checked steps: from the
// same start and the same draws, the same pixels and the same carriers, over
// many seeds, carrier counts, loads, rules, bounds, field sizes and starting
// states, however the ticks fall into batches; and a whole run, whose quiet ticks are only
// counted, against the same ticks stepped one by one.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "colony/carrier.h"
#include "colony/colony_run.h"
#include "colony/field.h"
#include "colony/load_map.h"
#include "colony/open_field.h"
#include "platform/console.h"
#include "platform/graph.h"
#include "platform/runtime/seams.h"
#include "platform/setup.h"
#include "platform/surface/colors.h"
#include "support/process.h"

namespace {

// How the field's bounds lie: as RunColony sets them, the nearest the open
// field takes them to the edges, or nearer, where every step is checked.
enum class Bounds { kDefault, kThreeInside, kTwoInside };

struct Case {
  std::uint32_t seed;
  std::uint16_t carriers;
  std::uint32_t scatter_bound;
  LoadRules rules;
  Bounds bounds;
  bool scrambled;  // each carrier starts in a state of its own, anywhere near the field
  // The surface's size, whose width is the rows' stride.
  std::uint16_t width = platform::kSurfaceWidth;
  std::uint16_t height = platform::kSurfaceHeight;
};

void ConfigureField(std::uint16_t width, std::uint16_t height) {
  platform::Settings settings;
  settings.display = platform::DisplayKind::kNone;
  settings.field_width = width;
  settings.field_height = height;
  platform::Configure(settings);
}

struct Outcome {
  std::vector<unsigned char> pixels;
  std::vector<std::string> carriers;
};

std::string StateOf(const Carrier& c) {
  char text[96];
  std::snprintf(text, sizeof text, "at %d,%d dir %d,%d colour %u run %u step %u loaded %d", c.X,
                c.Y, c.DirX, c.DirY, unsigned{c.Color}, unsigned{c.RunLength},
                unsigned{c.StepCount}, int{c.Loaded});
  return text;
}

std::vector<unsigned char> Pixels() {
  const auto* first = reinterpret_cast<const unsigned char*>(platform::shared_surface.Row(0));
  return {first, first + std::size_t(GetMaxX() + 1) * std::size_t(GetMaxY() + 1)};
}

// A fresh surface, loads scattered and carriers made from the case's draws.
std::vector<Carrier*> Start(const Case& c, std::mt19937& draws) {
  CloseGraph();
  ConfigureField(c.width, c.height);
  std::int16_t driver = 1, mode = 1;
  InitGraph(driver, mode, "");
  SetFieldBounds();
  if (c.bounds != Bounds::kDefault) {
    const std::int16_t margin = c.bounds == Bounds::kThreeInside ? 3 : 2;
    Left = Top = margin;
    Right = static_cast<std::int16_t>(GetMaxX() - margin);
    Bottom = static_cast<std::int16_t>(GetMaxY() - margin);
  }
  platform::SetRandomDraw([&draws](std::uint16_t range) {
    return range == 0 ? std::uint16_t{0} : static_cast<std::uint16_t>(draws() % range);
  });
  if (CountsAreWide()) {
    WideLoadCount = c.scatter_bound;
    ScatterLoadsWide();
  } else {
    LoadCount = static_cast<std::uint16_t>(c.scatter_bound);
    ScatterLoads();
  }
  // As RunColony makes them: conserving, a load at the start stays unseen.
  const bool load_at_start = c.rules == LoadRules::kConserving && GetPixel(100, 100) == kLoadColor;
  std::vector<Carrier*> carriers(c.carriers);
  for (Carrier*& carrier : carriers) carrier = New<Carrier>(100, 100, kEmptyCarrierColor);
  if (load_at_start) PutPixel(100, 100, kLoadColor);
  if (c.scrambled) {
    // Their image at the start goes as if they had left it: a run never
    // shows a carrier where none stands.
    PutPixel(100, 100, load_at_start ? kLoadColor : kGroundColor);
    // Two pixels off the field at most, as a put-down leaves a carrier, so
    // that the checked steps never clip.
    std::uniform_int_distribution<int> x(Left - 2, Right + 2), y(Top - 2, Bottom + 2), dir(-1, 1),
        count(0, 255);
    for (Carrier* carrier : carriers) {
      carrier->X = static_cast<std::int16_t>(x(draws));
      carrier->Y = static_cast<std::int16_t>(y(draws));
      carrier->DirX = static_cast<std::int16_t>(dir(draws));
      carrier->DirY = static_cast<std::int16_t>(dir(draws));
      carrier->RunLength = static_cast<std::uint8_t>(count(draws));
      carrier->StepCount = static_cast<std::uint8_t>(count(draws));
      carrier->Loaded = count(draws) % 2 == 0;
      carrier->Color = carrier->Loaded ? kLoadedCarrierColor : kEmptyCarrierColor;
      PutPixel(carrier->X, carrier->Y, carrier->Color);
    }
  }
  return carriers;
}

Outcome Finish(std::vector<Carrier*>& carriers) {
  Outcome outcome{Pixels(), {}};
  for (Carrier* carrier : carriers) {
    outcome.carriers.push_back(StateOf(*carrier));
    Dispose(carrier);
  }
  platform::SetRandomDraw(nullptr);
  return outcome;
}

Outcome Checked(const Case& c, std::uint64_t ticks) {
  std::mt19937 draws(c.seed);
  std::vector<Carrier*> carriers = Start(c, draws);
  for (std::uint64_t tick = 0; tick < ticks; ++tick) {
    for (Carrier* carrier : carriers) {
      if (c.rules == LoadRules::kConserving)
        carrier->StepConserving();
      else
        carrier->Step();
    }
  }
  return Finish(carriers);
}

// In batches of 1 to longest_batch ticks, the field taken again before each;
// on a field asked ahead with a load map kept from batch to batch, as a run
// steps on the largest fields, which must then still show where the loads
// lie.
Outcome OnField(const Case& c, std::uint64_t ticks, std::uint64_t longest_batch = 300) {
  std::mt19937 draws(c.seed);
  std::vector<Carrier*> carriers = Start(c, draws);
  std::mt19937 batches(c.seed ^ 0x5bd1e995u);
  LoadMap loads;
  if (FieldNow().prefetch) loads.Read();
  while (ticks != 0) {
    const std::uint64_t batch = std::min<std::uint64_t>(ticks, 1 + batches() % longest_batch);
    if (loads)
      StepOnField(carriers, batch, FieldNow(), c.rules, loads);
    else
      StepOnField(carriers, batch, FieldNow(), c.rules);
    ticks -= batch;
  }
  if (loads) {
    LoadMap read_now;
    read_now.Read();
    EXPECT_TRUE(loads == read_now) << "the load map left behind";
  }
  return Finish(carriers);
}

TEST(OpenField, StepsLikeTheCheckedStepsOverManyRandomCases) {
  constexpr std::uint16_t kCarriers[] = {1, 2, 3, 10, 10, 47, 200, 1000};
  // Up to the most loads the default field takes.
  constexpr std::uint32_t kScatterBounds[] = {0, 30, 300, 3000, 20000, 50000};
  // The default field most often; others wide enough for the rows' stride
  // to matter, and large enough to be asked ahead.
  struct Size {
    std::uint16_t width, height;
  };
  constexpr Size kSizes[] = {{320, 200}, {640, 400}, {320, 200}, {4096, 4096}, {331, 24}};
  constexpr std::uint64_t kStepsACase = 60'000;
  for (std::uint32_t seed = 1; seed <= 64; ++seed) {
    const Case c{seed,
                 kCarriers[seed % std::size(kCarriers)],
                 kScatterBounds[seed / 2 % std::size(kScatterBounds)],
                 seed % 2 == 0 ? LoadRules::kConserving : LoadRules::kFaithful,
                 static_cast<Bounds>(seed / 3 % 3),
                 seed % 5 == 0,
                 kSizes[seed / 7 % std::size(kSizes)].width,
                 kSizes[seed / 7 % std::size(kSizes)].height};
    const std::uint64_t ticks = kStepsACase / c.carriers;
    SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(c.carriers) +
                 " carriers, scatter bound " + std::to_string(c.scatter_bound) + ", bounds " +
                 std::to_string(static_cast<int>(c.bounds)) + (c.scrambled ? ", scrambled" : "") +
                 ", field " + std::to_string(c.width) + "x" + std::to_string(c.height));
    const Outcome checked = Checked(c, ticks);
    const Outcome on_field = OnField(c, ticks);
    EXPECT_EQ(on_field.carriers, checked.carriers);
    EXPECT_TRUE(on_field.pixels == checked.pixels);
  }
  CloseGraph();
}

// On fields asked ahead, where the steps keep a map of the loads: both rules,
// one to a thousand carriers, none to the most loads, batches short and long
// (a batch's last tick is drawn on the surface alone), and bounds where every
// step is checked.
TEST(OpenField, OnALargeFieldStepsWithItsLoadMapLikeTheCheckedSteps) {
  constexpr std::uint16_t kCarriers[] = {1, 10, 3, 200, 1000, 10};
  // Up to a load on a pixel in four, where loads lie under carriers and
  // beside every put-down.
  constexpr std::uint32_t kScatterBounds[] = {0, 300, 20000, 3000, 50000, 500000};
  struct Size {
    std::uint16_t width, height;
  };
  // Just over 2 Mi pixels, rows short and long.
  constexpr Size kSizes[] = {{2100, 1000}, {1030, 2040}};
  constexpr std::uint64_t kLongestBatches[] = {300, 20'000, 2};
  constexpr std::uint64_t kStepsACase = 60'000;
  for (std::uint32_t seed = 1; seed <= 24; ++seed) {
    const Case c{seed,
                 kCarriers[seed % std::size(kCarriers)],
                 kScatterBounds[seed / 2 % std::size(kScatterBounds)],
                 seed % 2 == 0 ? LoadRules::kConserving : LoadRules::kFaithful,
                 seed % 8 == 7 ? Bounds::kTwoInside : Bounds::kDefault,
                 seed % 3 == 0,
                 kSizes[seed / 4 % std::size(kSizes)].width,
                 kSizes[seed / 4 % std::size(kSizes)].height};
    const std::uint64_t longest_batch = kLongestBatches[seed / 3 % std::size(kLongestBatches)];
    const std::uint64_t ticks = kStepsACase / c.carriers;
    SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(c.carriers) +
                 " carriers, scatter bound " + std::to_string(c.scatter_bound) + ", bounds " +
                 std::to_string(static_cast<int>(c.bounds)) + (c.scrambled ? ", scrambled" : "") +
                 ", field " + std::to_string(c.width) + "x" + std::to_string(c.height) +
                 ", batches up to " + std::to_string(longest_batch));
    const Outcome checked = Checked(c, ticks);
    const Outcome on_field = OnField(c, ticks, longest_batch);
    EXPECT_EQ(on_field.carriers, checked.carriers);
    EXPECT_TRUE(on_field.pixels == checked.pixels);
  }
  // A crowd amid a load on a pixel in four: carriers that started together
  // walk together until they draw apart, a put-down by the first of them
  // lies under the others until they leave it, and put-downs land beside
  // loads just put down.
  for (const LoadRules rules : {LoadRules::kFaithful, LoadRules::kConserving}) {
    SCOPED_TRACE(rules == LoadRules::kFaithful ? "a crowd, faithful" : "a crowd, conserving");
    const Case c{5, 1000, 500000, rules, Bounds::kDefault, false, 2100, 1000};
    const Outcome checked = Checked(c, 600);
    const Outcome on_field = OnField(c, 600);
    EXPECT_EQ(on_field.carriers, checked.carriers);
    EXPECT_TRUE(on_field.pixels == checked.pixels);
  }
  CloseGraph();
}

// A lone carrier falls, sooner or later, into an endless cycle of six steps:
// pick-up, put-down and step back, most often off the field's edge. On the
// field these are put-downs amid a free run and bounces near the bounds.
TEST(OpenField, ALoneCarrierInItsEndlessCycleStepsLikeTheCheckedSteps) {
  platform::Settings settings;
  settings.display = platform::DisplayKind::kNone;
  platform::Configure(settings);
  struct Cycle {
    std::uint32_t seed;
    std::uint16_t scatter_bound;
    std::uint64_t ticks;  // by then in the cycle
    const char* where;
  };
  constexpr Cycle kCycles[] = {{8, 3000, 20'000, "at the bottom"},
                               {7, 300, 300'000, "at the right"},
                               {11, 300, 200'000, "at the left"},
                               {6, 3000, 150'000, "at the top"},
                               {3, 3000, 20'000, "amid the field"}};
  constexpr std::uint64_t kPeriod = 6;
  for (const Cycle& cycle : kCycles) {
    SCOPED_TRACE(cycle.where);
    const Case c{cycle.seed, 1, cycle.scatter_bound, LoadRules::kFaithful, Bounds::kDefault, false};
    const Outcome checked = Checked(c, cycle.ticks);
    // The case does what it says: a period on, the same field and carrier.
    const Outcome later = Checked(c, cycle.ticks + kPeriod);
    ASSERT_EQ(later.carriers, checked.carriers);
    ASSERT_TRUE(later.pixels == checked.pixels);
    for (const std::uint64_t ticks : {cycle.ticks, cycle.ticks + 1, cycle.ticks + 2}) {
      const Outcome on_field = OnField(c, ticks);
      const Outcome expected = ticks == cycle.ticks ? checked : Checked(c, ticks);
      EXPECT_EQ(on_field.carriers, expected.carriers) << ticks << " ticks";
      EXPECT_TRUE(on_field.pixels == expected.pixels) << ticks << " ticks";
    }
  }
  CloseGraph();
}

TEST(OpenField, IsNowhereWhileTheSurfaceIsClosedOrTheBoundsLieNearItsEdges) {
  struct Expected {
    std::uint16_t width, height;
    std::size_t columns, rows;
    bool prefetch;
  };
  for (const Expected e : {Expected{320, 200, 299, 179, false}, Expected{640, 400, 619, 379, false},
                           Expected{4096, 4096, 4075, 4075, true}}) {
    SCOPED_TRACE(std::to_string(e.width) + "x" + std::to_string(e.height));
    ConfigureField(e.width, e.height);
    CloseGraph();
    SetFieldBounds();
    EXPECT_EQ(FieldNow().columns, 0u);
    std::int16_t driver = 1, mode = 1;
    InitGraph(driver, mode, "");
    SetFieldBounds();
    const OpenField field = FieldNow();
    EXPECT_EQ(field.pixels, platform::shared_surface.Row(0));
    EXPECT_EQ(field.stride, e.width);
    EXPECT_EQ(field.left, 10);
    EXPECT_EQ(field.top, 10);
    EXPECT_EQ(field.columns, e.columns);
    EXPECT_EQ(field.rows, e.rows);
    EXPECT_EQ(field.prefetch, e.prefetch);
    Left = 2;
    EXPECT_EQ(FieldNow().columns, 0u);
    SetFieldBounds();
    Bottom = static_cast<std::int16_t>(e.height - 3);
    EXPECT_EQ(FieldNow().columns, 0u);
    CloseGraph();
  }
}

// FNV-1a of the surface, for a run in a child to show its parent.
std::uint64_t Fingerprint(const std::vector<unsigned char>& pixels) {
  std::uint64_t hash = 14695981039346656037u;
  for (unsigned char pixel : pixels) hash = (hash ^ pixel) * 1099511628211u;
  return hash;
}

// The whole run flat out, as the program makes it, against the same ticks
// stepped one by one: the quiet ticks between two looks are stepped in one
// go and counted, and the run still ends after exactly the tick asked for;
// on the default field and on a large one, with a map of the loads.
TEST(OpenField, AWholeRunEndsWithTheSameFieldAsItsTicksSteppedOneByOne) {
  platform::Settings settings;
  settings.display = platform::DisplayKind::kNone;
  platform::Configure(settings);
  struct Field {
    LoadRules rules;
    std::uint16_t width, height;
  };
  constexpr Field kFields[] = {{LoadRules::kFaithful, 320, 200},
                               {LoadRules::kConserving, 320, 200},
                               {LoadRules::kFaithful, 2100, 1000},
                               {LoadRules::kConserving, 2100, 1000}};
  for (const std::uint64_t ticks : {1u, 2u, 999u, 54'321u}) {
    for (const Field& field : kFields) {
      const LoadRules rules = field.rules;
      settings.field_width = field.width;
      settings.field_height = field.height;
      const auto run = testing_support::RunInChild([&] {
        Rules = rules;
        LoadMapPixels = kPrefetchPixels;
        settings.delay_ms = 0;
        settings.ticks = ticks;
        platform::Configure(settings);
        std::mt19937 draws(7);
        platform::SetRandomDraw([&draws](std::uint16_t range) {
          return range == 0 ? std::uint16_t{0} : static_cast<std::uint16_t>(draws() % range);
        });
        std::int16_t driver = 1, mode = 1;
        InitGraph(driver, mode, "");
        RunColony();
        std::printf("%llu", static_cast<unsigned long long>(Fingerprint(Pixels())));
      });
      ASSERT_EQ(run.exit_status, 0) << run.err;
      const Case c{7,     CarrierCount, ScatterBound, rules, Bounds::kDefault,
                   false, field.width,  field.height};
      EXPECT_EQ(run.out, std::to_string(Fingerprint(Checked(c, ticks).pixels)))
          << ticks << " ticks on " << field.width << "x" << field.height;
      CloseGraph();
    }
  }
}

}  // namespace
