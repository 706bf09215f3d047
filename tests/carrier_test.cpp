/*
 * Drives one carrier at a time over the fixture's surface and checks its state, and often the
 * pixels around it, after a step. Random choices are scripted: a test fills draws with the values
 * the carrier will get and reads in ranges_asked which ranges it asked for, so an empty
 * ranges_asked shows that no new run was drawn. A renewal takes three values: 0, 1 or 2 for each
 * component, standing for -1, 0 or +1, and then the run length.
 */
#include "colony/carrier.h"

#include <gtest/gtest.h>

#include <memory>

#include "colony/field.h"
#include "support/surface_fixture.h"

namespace {

// The tests fill this by position, so reordering the fields would change what their tables mean.
// Colour 2 goes with an empty carrier and 3 with a loaded one.
struct CarrierState {
  std::int16_t x, y, dir_x, dir_y;
  std::uint8_t color, run_length, step_count;
  bool loaded;
};

CarrierState StateOf(const Carrier& c) {
  return {c.X, c.Y, c.DirX, c.DirY, c.Color, c.RunLength, c.StepCount, c.Loaded};
}

bool operator==(const CarrierState& a, const CarrierState& b) {
  return a.x == b.x && a.y == b.y && a.dir_x == b.dir_x && a.dir_y == b.dir_y &&
         a.color == b.color && a.run_length == b.run_length && a.step_count == b.step_count &&
         a.loaded == b.loaded;
}

// Lets a failed comparison print both states. The small fields are widened to int because a stream
// would write a std::uint8_t as a character.
std::ostream& operator<<(std::ostream& os, const CarrierState& s) {
  return os << "at (" << s.x << ", " << s.y << ") dir (" << s.dir_x << ", " << s.dir_y
            << ") colour " << int{s.color} << " run " << int{s.run_length} << " step "
            << int{s.step_count} << (s.loaded ? " loaded" : " empty");
}

class CarrierTest : public SurfaceTest {
 protected:
  // A carrier in a given state, drawn where it stands.
  std::unique_ptr<Carrier> Place(const CarrierState& s) {
    // The constructor chooses its own heading, run and step count, so those are overwritten
    // afterwards. It draws the pixel in the colour passed here.
    auto carrier = std::make_unique<Carrier>(s.x, s.y, s.color);
    carrier->DirX = s.dir_x;
    carrier->DirY = s.dir_y;
    carrier->RunLength = s.run_length;
    carrier->StepCount = s.step_count;
    carrier->Loaded = s.loaded;
    return carrier;
  }
};

TEST_F(CarrierTest, ConstructionDrawsTheCarrierHeadingDownRight) {
  Carrier carrier(100, 100, 2);
  EXPECT_EQ(StateOf(carrier), (CarrierState{100, 100, 1, 1, 2, 5, 0, false}));
  EXPECT_EQ(GetPixel(100, 100), 2);
}

// A new carrier has a run of 5 and a step count of 0, so four steps pass without a draw and the
// fifth is due. That step already moves by the new direction: from (104, 104) by (+1, 0) to (105,
// 104).
TEST_F(CarrierTest, FirstFourStepsGoDiagonallyThenTheFifthDrawsADirection) {
  Carrier carrier(100, 100, 2);
  for (std::int16_t i = 1; i <= 4; ++i) {
    carrier.Step();
    EXPECT_EQ(carrier.X, 100 + i);
    EXPECT_EQ(carrier.Y, 100 + i);
    EXPECT_EQ(GetPixel(carrier.X, carrier.Y), 2);
    EXPECT_EQ(GetPixel(carrier.X - 1, carrier.Y - 1), 0);
  }
  EXPECT_TRUE(ranges_asked.empty());
  draws = {2, 1, 7};  // (+1, 0), run 7
  carrier.Step();
  EXPECT_EQ(ranges_asked, (std::vector<std::uint16_t>{3, 3, 100}));
  EXPECT_EQ(StateOf(carrier), (CarrierState{105, 104, 1, 0, 2, 7, 0, false}));
}

TEST_F(CarrierTest, ARunLastsItsLengthCountingTheStepThatDrewItAndOneStepForZero) {
  const struct {
    std::uint8_t run_length;
    int steps_walked;
  } cases[] = {{0, 1}, {1, 1}, {2, 2}, {5, 5}, {99, 99}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.run_length});
    Carrier carrier(150, 100, 2);
    carrier.RunLength = 0;  // the next step draws
    draws = {2, 1, c.run_length};
    carrier.Step();
    int steps = 1;
    ranges_asked.clear();
    // The step that asks for ranges belongs to the next run and is not counted. With length 2, the
    // drawing step and one silent step make 2, and the third step asks. The draws are refilled
    // before each step because any of them may be the one that asks.
    while (ranges_asked.empty()) {
      draws = {0, 1, 50};  // the next run: (-1, 0)
      carrier.Step();
      if (ranges_asked.empty()) ++steps;
      draws.clear();
    }
    EXPECT_EQ(steps, c.steps_walked);
  }
}

TEST_F(CarrierTest, ADrawOfNoMovementIsRejectedAndDrawnAgainWhole) {
  Carrier carrier(150, 100, 2);
  // With a run of 1 the very next step is due.
  carrier.RunLength = 1;
  draws = {1, 1, 0, 2, 30};  // (0, 0) rejected, then (-1, +1)
  carrier.Step();
  EXPECT_EQ(ranges_asked, (std::vector<std::uint16_t>{3, 3, 3, 3, 100}));
  EXPECT_EQ(StateOf(carrier), (CarrierState{149, 101, -1, 1, 2, 30, 0, false}));
}

TEST_F(CarrierTest, AnEmptyCarrierPicksUpTheLoadAhead) {
  PutPixel(41, 40, 1);
  auto carrier = Place({40, 40, 1, 0, 2, 50, 10, false});
  carrier->Step();
  EXPECT_EQ(StateOf(*carrier), (CarrierState{41, 40, 1, 0, 3, 50, 11, true}));
  EXPECT_EQ(GetPixel(40, 40), 0);
  EXPECT_EQ(GetPixel(41, 40), 3);
  carrier->Step();
  EXPECT_EQ(GetPixel(41, 40), 0) << "no load pixel is left behind a pick-up";
}

// A put-down takes one step: the load goes where the carrier stood, the heading is reversed, and
// the carrier lands two pixels back, from 50 to 48, empty, with a fresh run of 5 counted from 0.
TEST_F(CarrierTest, ALoadedCarrierPutsItsLoadDownBesideTheLoadAheadAndBacksAway) {
  PutPixel(51, 60, 1);
  PutPixel(49, 60, 1);  // erased: the carrier writes 0 one step back
  PutPixel(48, 60, 1);  // covered by the carrier two steps back
  auto carrier = Place({50, 60, 1, 0, 3, 50, 10, true});
  carrier->Step();
  EXPECT_EQ(StateOf(*carrier), (CarrierState{48, 60, -1, 0, 2, 5, 0, false}));
  EXPECT_EQ(GetPixel(51, 60), 1);
  EXPECT_EQ(GetPixel(50, 60), 1);
  EXPECT_EQ(GetPixel(49, 60), 0);
  EXPECT_EQ(GetPixel(48, 60), 2);
}

TEST_F(CarrierTest, OnlyAColourOnePixelAheadIsALoad) {
  const struct {
    std::uint16_t ahead;
    bool loaded;
    CarrierState after;
  } cases[] = {
      {0, false, {41, 40, 1, 0, 2, 50, 11, false}}, {2, false, {41, 40, 1, 0, 2, 50, 11, false}},
      {3, false, {41, 40, 1, 0, 2, 50, 11, false}}, {0, true, {41, 40, 1, 0, 3, 50, 11, true}},
      {2, true, {41, 40, 1, 0, 3, 50, 11, true}},   {3, true, {41, 40, 1, 0, 3, 50, 11, true}},
      {1, false, {41, 40, 1, 0, 3, 50, 11, true}},  {1, true, {38, 40, -1, 0, 2, 5, 0, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "colour " << c.ahead << (c.loaded ? " loaded" : " empty"));
    // Clears the row of what the previous case left, so that the pixel ahead is the only colour
    // the carrier can meet.
    for (std::int16_t x = 30; x < 50; ++x) PutPixel(x, 40, 0);
    PutPixel(41, 40, c.ahead);
    auto carrier =
        Place({40, 40, 1, 0, static_cast<std::uint8_t>(c.loaded ? 3 : 2), 50, 10, c.loaded});
    carrier->Step();
    EXPECT_EQ(StateOf(*carrier), c.after);
  }
}

// The count goes from 3 to 4, the run's length, so a direction is drawn first. The new heading
// (-1, +1) finds the load at (49, 61); the old one would have looked at the empty (51, 61) and
// walked on. Backing away two pixels against the new heading gives (52, 58).
TEST_F(CarrierTest, TheRenewalIsDrawnBeforeTheLoadAheadIsLookedFor) {
  PutPixel(49, 61, 1);
  auto carrier = Place({50, 60, 1, 1, 3, 4, 3, true});
  draws = {0, 2, 9};  // (-1, +1), run 9 that the put-down overrides
  carrier->Step();
  EXPECT_EQ(StateOf(*carrier), (CarrierState{52, 58, 1, -1, 2, 5, 0, false}));
  EXPECT_EQ(GetPixel(50, 60), 1);
  EXPECT_EQ(GetPixel(51, 59), 0);
  EXPECT_EQ(GetPixel(52, 58), 2);
}

// The turn and the move share one step: at x 309 heading +1, the carrier turns to -1 and stands at
// 308, with its run length untouched and the step counted as usual.
TEST_F(CarrierTest, ABoundTurnsOnlyTheComponentThatCrossesIt) {
  const struct {
    CarrierState before, after;
  } cases[] = {
      {{309, 100, 1, 0, 2, 50, 0, false}, {308, 100, -1, 0, 2, 50, 1, false}},
      {{309, 100, 0, 1, 2, 50, 0, false}, {309, 101, 0, 1, 2, 50, 1, false}},
      {{10, 100, -1, -1, 2, 50, 0, false}, {11, 99, 1, -1, 2, 50, 1, false}},
      {{100, 10, 1, -1, 2, 50, 0, false}, {101, 11, 1, 1, 2, 50, 1, false}},
      {{309, 189, 1, 1, 2, 50, 0, false}, {308, 188, -1, -1, 2, 50, 1, false}},
      // Outside the bounds after a put-down: turned back, not clamped.
      {{8, 100, -1, 0, 2, 50, 0, false}, {9, 100, 1, 0, 2, 50, 1, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.before);
    auto carrier = Place(c.before);
    carrier->Step();
    EXPECT_EQ(StateOf(*carrier), c.after);
    PutPixel(carrier->X, carrier->Y, 0);
  }
}

// Each put-down starts the count again at 0 and the cycle brings it only to 2, below the run of 5,
// so no new direction is drawn to break it.
TEST_F(CarrierTest, APutDownAtTheLeftBoundRepeatsAThreeStepCycle) {
  PutPixel(Left + 1, 100, 1);
  auto carrier = Place({Left, 100, 1, 0, 3, 50, 10, true});
  carrier->Step();
  EXPECT_EQ(StateOf(*carrier),
            (CarrierState{static_cast<std::int16_t>(Left - 2), 100, -1, 0, 2, 5, 0, false}));
  for (int cycle = 0; cycle < 20; ++cycle) {
    SCOPED_TRACE(cycle);
    carrier->Step();  // turned at Left - 3
    EXPECT_EQ(StateOf(*carrier),
              (CarrierState{static_cast<std::int16_t>(Left - 1), 100, 1, 0, 2, 5, 1, false}));
    carrier->Step();  // onto the load it put down
    EXPECT_EQ(StateOf(*carrier), (CarrierState{Left, 100, 1, 0, 3, 5, 2, true}));
    carrier->Step();  // meets the load at Left + 1 again
    EXPECT_EQ(StateOf(*carrier),
              (CarrierState{static_cast<std::int16_t>(Left - 2), 100, -1, 0, 2, 5, 0, false}));
    EXPECT_EQ(GetPixel(Left, 100), 1);
    EXPECT_EQ(GetPixel(Left + 1, 100), 1);
  }
  EXPECT_TRUE(ranges_asked.empty()) << "the run never comes due";
}

TEST_F(CarrierTest, APutDownFurtherFromTheLeftBoundLetsTheRunComeDue) {
  for (std::int16_t offset : {0, 1, 2, 3}) {
    SCOPED_TRACE(offset);
    const auto x = static_cast<std::int16_t>(Left + offset);
    for (std::int16_t i = 0; i < 20; ++i) PutPixel(i, 100, 0);
    PutPixel(x + 1, 100, 1);
    auto carrier = Place({x, 100, 1, 0, 3, 50, 10, true});
    ranges_asked.clear();
    draws = {0, 1, 50, 0, 1, 50};
    // The first step puts the load down and the other six show whether a run of 5 comes due. Up to
    // offset 2 the bound turns the carrier at once, and it is back at its load by count 2. At
    // offset 3 it first walks on to Left, so it picks the load up at count 4, and the next step
    // draws before it can put the load down.
    for (int i = 0; i < 7; ++i) carrier->Step();
    EXPECT_EQ(ranges_asked.empty(), offset < 3);
    PutPixel(carrier->X, carrier->Y, 0);
    draws.clear();
  }
}

}  // namespace
