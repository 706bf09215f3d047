/*
 * Pins to the character the line that FiguresLine makes of a Figures value, the digit grouping of
 * WithThousands and the rows that Fitted makes for a given width. Whole lines are compared first,
 * from a table and then for thousands of slow paces against printf. The narrow rows go another
 * way: FiguresPartsOf splits the figures into parts, a hint is added, and Fitted drops parts until
 * the rest fits. The tests share no state.
 */
#include "platform/tick/figures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using platform::Figures;

TEST(Figures, TheLineSaysTickSpeedLoadsOfThosePlacedAndHeaps) {
  // Fields left out keep their defaults, as the cases with "tick 0" and "0/0 loads" show. A pause
  // takes the place of the speed, and its rate picks the wording: 33 is "33/s", 0.2 is "1 tick
  // every 5 s" and 0 is "flat out". A frozen_since of 0 is still printed, so tick 0 is not the
  // same as never frozen.
  const struct {
    Figures figures;
    const char* line;
  } cases[] = {
      {{.tick = 1'234'567,
        .ticks_per_second = 95'000.4,
        .loads_left = 289,
        .loads_placed = 301,
        .heaps = 38},
       "tick 1,234,567 \u00b7 95,000/s \u00b7 289/301 loads \u00b7 38 heaps"},
      {{.tick = 50'000'000, .ticks_per_second = 1.9e7, .loads_left = 9, .loads_placed = 301},
       "tick 50,000,000 \u00b7 19,000,000/s \u00b7 9/301 loads \u00b7 0 heaps"},
      {{.loads_left = 1'000,
        .loads_placed = 1'001,
        .heaps = 1,
        .paused = true,
        .resume_rate = 33,
        .note = "wrote colony-1-0.png"},
       "wrote colony-1-0.png \u00b7 tick 0 \u00b7 paused, resumes at 33/s \u00b7 1,000/1,001 loads "
       "\u00b7 1 heap"},
      {{.tick = 7,
        .loads_left = 3,
        .loads_placed = 3,
        .heaps = 2,
        .paused = true,
        .resume_rate = 65'536},
       "tick 7 \u00b7 paused, resumes at 65,536/s \u00b7 3/3 loads \u00b7 2 heaps"},
      {{.tick = 7, .paused = true, .resume_rate = 0.2},
       "tick 7 \u00b7 paused, resumes at 1 tick every 5 s \u00b7 0/0 loads \u00b7 0 heaps"},
      {{.tick = 7, .paused = true, .resume_rate = 1 / 65.535},
       "tick 7 \u00b7 paused, resumes at 1 tick every 65.535 s \u00b7 0/0 loads \u00b7 0 heaps"},
      {{.tick = 7, .paused = true, .resume_rate = 0},
       "tick 7 \u00b7 paused, resumes flat out \u00b7 0/0 loads \u00b7 0 heaps"},
      {{.tick = 7, .loads_left = 301, .loads_placed = 301, .heaps = 9, .conserving = true},
       "tick 7 \u00b7 0/s \u00b7 301/301 loads \u00b7 9 heaps \u00b7 conserving"},
      {{.tick = 1'000'004, .heaps = 1, .conserving = true, .frozen_since = 982'955},
       "tick 1,000,004 \u00b7 0/s \u00b7 0/0 loads \u00b7 1 heap \u00b7 conserving \u00b7 frozen "
       "since tick 982,955"},
      {{.tick = 3, .frozen_since = 0},
       "tick 3 \u00b7 0/s \u00b7 0/0 loads \u00b7 0 heaps \u00b7 frozen since tick 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::FiguresLine(c.figures), c.line);
}

// A slow pace is said to the millisecond exactly as printf's "%.3f" rounds
// it, ties to even among them (1.0625 is one, exactly), without its zeros.
TEST(Figures, ASlowPaceIsRoundedToTheMillisecondAsPrintfRoundsIt) {
  std::mt19937_64 draws(32);
  std::uniform_real_distribution<double> seconds(1, 70);
  // Chosen by hand for ties, near ties, a whole number of seconds and values just short of one;
  // the loops below add random paces and exact milliseconds such as 1.001 and 1.008.
  std::vector<double> cases = {1.0625, 1.0005, 2.5, 65.535, 65.5355, 1.9995, 3.0000000001};
  for (int i = 0; i < 20000; ++i) cases.push_back(seconds(draws));
  for (int i = 1001; i <= 65535; i += 7) cases.push_back(i / 1000.0);
  for (double every : cases) {
    char text[32];
    // FiguresLine is given only the rate, so the expected text goes through the same reciprocal. 1
    // / (1 / every) can differ from every in its last bit, enough to tip a near tie to the other
    // millisecond.
    std::snprintf(text, sizeof text, "%.3f", 1 / (1 / every));
    std::string expected = text;
    while (expected.back() == '0') expected.pop_back();
    // "3.000" is now "3." and loses its point here, while "2.500" became "2.5". The zeros stop at
    // the point, so "10.000" still gives "10".
    if (expected.back() == '.') expected.pop_back();
    const std::string line =
        platform::FiguresLine({.tick = 7, .paused = true, .resume_rate = 1 / every});
    // An ASSERT, so that one wrong rounding does not report itself over more than 29,000 cases.
    ASSERT_EQ(line, "tick 7 \u00b7 paused, resumes at 1 tick every " + expected +
                        " s \u00b7 0/0 loads \u00b7 0 heaps")
        << every;
  }
}

// Covers both sides of the first comma and the largest 64-bit unsigned value, where a signed type
// would go negative.
TEST(Figures, NumbersAreGroupedInThousands) {
  EXPECT_EQ(platform::WithThousands(0), "0");
  EXPECT_EQ(platform::WithThousands(999), "999");
  EXPECT_EQ(platform::WithThousands(1000), "1,000");
  EXPECT_EQ(platform::WithThousands(1'979'236), "1,979,236");
  EXPECT_EQ(platform::WithThousands(18446744073709551615u), "18,446,744,073,709,551,615");
}

}  // namespace

// A row too narrow for every part drops the least needed whole, and never
// cuts a word: the terminal's bottom row at 80 and 40 columns, the window's
// band (53 characters across 320 pixels).
TEST(Figures, ARowTooNarrowDropsTheLeastNeededPartsWhole) {
  const Figures running{.tick = 1'234'567,
                        .ticks_per_second = 95'000,
                        .loads_left = 223,
                        .loads_placed = 299,
                        .heaps = 38,
                        .conserving = true};
  Figures noted = running;
  noted.note = "wrote colony-7-543884.png";
  Figures paused = noted;
  paused.paused = true;
  paused.resume_rate = 1000;
  Figures long_note = running;
  long_note.note = "cannot write colony-7-543884.png: Permission denied";
  // The -1 ranks the hint below the parts of the figures, so it is the first to go: the running
  // line takes 65 columns without it and 82 with it, too many for 79 but not for 90.
  const platform::FiguresParts hint = {{"q ends, ? keys", -1}};
  const auto with_hint = [&](const Figures& figures) {
    platform::FiguresParts parts = platform::FiguresPartsOf(figures);
    parts.insert(parts.end(), hint.begin(), hint.end());
    return parts;
  };
  // Parts go one at a time and do not come back. At 39 columns the running line loses the hint,
  // "conserving" and the speed, is still 41 wide, and then loses the loads, though the speed would
  // now fit again at 36. The note outlasts the others; when it alone is too wide it is cut after a
  // whole word, and at 5 columns not even "cannot" fits, so the row is empty.
  const struct {
    platform::FiguresParts parts;
    int columns;
    const char* row;
  } cases[] = {
      {with_hint(running), 79,
       "tick 1,234,567 \u00b7 95,000/s \u00b7 223/299 loads \u00b7 38 heaps \u00b7 conserving"},
      {with_hint(running), 90,
       "tick 1,234,567 \u00b7 95,000/s \u00b7 223/299 loads \u00b7 38 heaps \u00b7 conserving "
       "\u00b7 q ends, ? keys"},
      {with_hint(noted), 79,
       "wrote colony-7-543884.png \u00b7 tick 1,234,567 \u00b7 223/299 loads \u00b7 38 heaps"},
      {with_hint(paused), 79,
       "wrote colony-7-543884.png \u00b7 tick 1,234,567 \u00b7 paused, resumes at 1,000/s"},
      {with_hint(running), 39, "tick 1,234,567 \u00b7 38 heaps"},
      {with_hint(noted), 39, "wrote colony-7-543884.png"},
      {with_hint(long_note), 39, "cannot write colony-7-543884.png:"},
      {with_hint(long_note), 10, "cannot"},
      {with_hint(long_note), 5, ""},
      {platform::FiguresPartsOf(running), 53,
       "tick 1,234,567 \u00b7 95,000/s \u00b7 223/299 loads \u00b7 38 heaps"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.columns);
    const std::string row = platform::Fitted(c.parts, c.columns);
    EXPECT_EQ(row, c.row);
    // Counts columns and not bytes: the middle dot is two bytes in UTF-8 but one column on the
    // screen, so size() would overstate the width.
    EXPECT_LE(platform::Columns(row), c.columns);
  }
}
