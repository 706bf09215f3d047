/*
 * Draws small fields by hand, records them as GIFs and reads the finished files back to check
 * size, palette, frames, delays and error texts. A recording is opened, sampled at the ticks it
 * asks for and closed with Finish; Sample answers with the next tick it wants, and the file is
 * read only after Finish. Later frames may hold just a changed rectangle, so pictures are judged
 * by composing the frames in order and comparing the result with a copy of the field's pixels. The
 * paced recordings also take a clock, which the test sets by hand, so no test waits for real time.
 */
#include "platform/watchers/gif_recording.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "support/gif_file.h"
#include "support/test_folder.h"

namespace {

using platform::ColorIndex;
using platform::Surface;
using testing_support::Compose;
using testing_support::Gif;
using testing_support::ReadGif;

// Marked open by hand, without InitGraph, so each test owns a surface apart from the shared one.
// It starts with every pixel 0, which the tests count on when they work out what changed.
std::unique_ptr<Surface> Field() {
  auto surface = std::make_unique<Surface>();
  surface->open = true;
  return surface;
}

void Put(Surface& surface, int x, int y, int colour) {
  surface.Row(y)[x] = ColorIndex(colour);
}

// Returns a copy, so a picture taken before further Puts stays as it was and can be compared with
// an earlier frame.
std::vector<std::uint8_t> Pixels(const Surface& surface) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(surface.pixels);
  return {bytes, bytes + surface.Area()};
}

// No separator is added after the folder. Cases of one test reuse the same name, so each removes
// its file before the next one records.
std::string Temp(const std::string& name) {
  return testing_support::TestFolder() + "colony-gif-" + name;
}

// How many pixels differ, rather than two 64,000-byte dumps.
int Differing(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  // Sizes that differ give -1, which can't pass for the 0 the tests expect and keeps the loop from
  // reading past the shorter one.
  if (a.size() != b.size()) return -1;
  int count = 0;
  for (std::size_t i = 0; i < a.size(); ++i) count += a[i] != b[i];
  return count;
}

bool Exists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

TEST(GifRecording, TheFirstFrameIsTheWholeFieldThenOnlyTheChangedRectangle) {
  const std::string path = Temp("rectangle.gif");
  auto recording = platform::OpenGifRecording(path, 5, 0.03, 1);
  auto field = Field();
  // Column x gets its one coloured pixel at row x % 200, so (10, 10) and (40, 40) hold 1 while
  // (10, 20) and (30, 5) are still 0.
  for (int x = 0; x < 320; ++x) Put(*field, x, x % 200, 1);
  EXPECT_EQ(recording->Sample(0, *field), 5u);
  const auto first = Pixels(*field);
  // The real changes span columns 10 to 40 and rows 8 to 40, hence a rectangle at 10, 8 of 31 by
  // 33. If the unchanged write at row 5 counted, the top would be 5 and the height 36.
  Put(*field, 10, 20, 2);  // was 0
  Put(*field, 30, 5, 0);   // was 0: written, not changed
  Put(*field, 40, 40, 3);  // was 1
  Put(*field, 25, 8, 3);
  EXPECT_EQ(recording->Sample(5, *field), 10u);
  const auto second = Pixels(*field);
  EXPECT_FALSE(Exists(path)) << "written whole or not at all";
  EXPECT_EQ(recording->Finish(5, *field), "");

  const Gif gif = ReadGif(path);
  ASSERT_EQ(gif.error, "");
  EXPECT_EQ(gif.version, "GIF89a");
  EXPECT_EQ(gif.width, 320);
  EXPECT_EQ(gif.height, 200);
  // Four field colours and at least one more entry, since the transparent index must lie outside 0
  // to 3.
  ASSERT_GE(gif.palette.size(), 5u);
  EXPECT_EQ(std::vector<std::uint32_t>(gif.palette.begin(), gif.palette.begin() + 4),
            (std::vector<std::uint32_t>{0x000000, 0x55FFFF, 0xFF55FF, 0xFFFFFF}));
  EXPECT_EQ(gif.loops, 0) << "loops forever";
  ASSERT_EQ(gif.frames.size(), 2u) << "the closing tick was already a frame";

  const auto& whole = gif.frames[0];
  EXPECT_EQ((std::vector<int>{whole.left, whole.top, whole.width, whole.height}),
            (std::vector<int>{0, 0, 320, 200}));
  EXPECT_EQ(whole.transparent, NO_TRANSPARENT_COLOR);
  EXPECT_EQ(Differing(Compose(gif, 1), first), 0);

  const auto& changed = gif.frames[1];
  EXPECT_EQ((std::vector<int>{changed.left, changed.top, changed.width, changed.height}),
            (std::vector<int>{10, 8, 31, 33}));
  ASSERT_GE(changed.transparent, 4) << "no colour of the field is transparent";
  // Inside the rectangle a pixel that kept its colour must be transparent, not repeated: (30, 30)
  // is 1 in both pictures, so the frame holds the transparent index there.
  for (int y = 0; y < changed.height; ++y) {
    for (int x = 0; x < changed.width; ++x) {
      const int fx = changed.left + x, fy = changed.top + y;
      const bool differs = first[fy * 320 + fx] != second[fy * 320 + fx];
      EXPECT_EQ(changed.pixels[y * changed.width + x],
                differs ? second[fy * 320 + fx] : changed.transparent)
          << fx << "," << fy;
    }
  }
  EXPECT_EQ(Differing(Compose(gif, 2), second), 0);
  // Frames must stay on screen when the next is drawn, or the transparent pixels would have
  // nothing beneath them to show.
  for (const auto& frame : gif.frames) EXPECT_EQ(frame.disposal, DISPOSE_DO_NOT);
  EXPECT_EQ(gif.frames.front().delay, 15) << "5 ticks of 30 ms";
  EXPECT_EQ(gif.frames.back().delay, 200) << "the last held 2 s";
  std::remove(path.c_str());
}

TEST(GifRecording, ALastFrameIsAddedOnlyWhenTheClosingTickWasNone) {
  const struct {
    const char* what;
    std::uint64_t closing_tick;
    bool change;
    std::size_t frames;
  } cases[] = {
      {"closed on a frame", 4, false, 3},
      {"closed between frames", 6, true, 4},
      {"closed between frames, nothing changed", 6, false, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Temp("last.gif");
    auto recording = platform::OpenGifRecording(path, 2, 0.0, 1);
    auto field = Field();
    // Frames fall on ticks 0, 2 and 4, which makes three. Closing at 4 adds none, while closing at
    // 6 adds a fourth even if no pixel changed, because the picture of tick 4 still has to last
    // until then.
    for (std::uint64_t tick = 0; tick <= 4; tick += 2) {
      Put(*field, 50 + static_cast<int>(tick), 60, 1);
      EXPECT_EQ(recording->Sample(tick, *field), tick + 2);
    }
    if (c.change) Put(*field, 319, 199, 3);
    ASSERT_EQ(recording->Finish(c.closing_tick, *field), "");
    const Gif gif = ReadGif(path);
    ASSERT_EQ(gif.error, "");
    ASSERT_EQ(gif.frames.size(), c.frames);
    EXPECT_EQ(Differing(Compose(gif, gif.frames.size()), Pixels(*field)), 0);
    if (c.frames == 4 && !c.change) {  // one transparent pixel keeps the time
      const auto& still = gif.frames.back();
      EXPECT_EQ(still.width * still.height, 1);
      EXPECT_EQ(still.pixels[0], still.transparent);
    }
    for (std::size_t i = 0; i + 1 < gif.frames.size(); ++i)
      EXPECT_EQ(gif.frames[i].delay, 2) << "flat out: 50 a second";
    EXPECT_EQ(gif.frames.back().delay, 200) << "the last held 2 s";
    std::remove(path.c_str());
  }
}

TEST(GifRecording, ARunThatNeverBeganIsOneFrame) {
  const std::string path = Temp("unbegun.gif");
  auto recording = platform::OpenGifRecording(path, 1, 0.03, 1);
  auto field = Field();
  Put(*field, 3, 4, 2);
  // Finish comes without any Sample before it, so it must write the whole field itself rather than
  // a difference from a frame that was never taken.
  ASSERT_EQ(recording->Finish(0, *field), "");
  const Gif gif = ReadGif(path);
  ASSERT_EQ(gif.frames.size(), 1u);
  EXPECT_EQ(Differing(Compose(gif, 1), Pixels(*field)), 0);
  std::remove(path.c_str());
}

TEST(GifRecording, AFrameLastsItsTicksInHundredthsOfASecondAtLeastTwo) {
  // The product is rounded, then held between 2 and 65535, the most a GIF's 16-bit delay can say:
  // 1 tick of 0.025 s is 2.5 hundredths and gives 3, while 0.001 s gives 0.1 and is raised to 2.
  // At 0 s a tick the count of ticks makes no difference. The largest count checks that the limit
  // also holds for products far beyond 16 bits.
  const struct {
    std::uint64_t every;
    double tick_seconds;
    int delay;
  } cases[] = {
      {1, 0.03, 3},       {100, 0.03, 300},
      {1, 0.0, 2},        {100, 0.0, 2},
      {1, 0.001, 2},      {3, 0.005, 2},
      {1, 0.025, 3},      {1, 655.35, 65535},
      {1, 1000.0, 65535}, {std::numeric_limits<std::uint64_t>::max(), 0.001, 65535},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::GifFrameDelay(c.every, c.tick_seconds), c.delay)
        << c.every << " ticks of " << c.tick_seconds << " s";
  }
}

// The last frame stays at least 2 s before the loop starts again; the others
// keep their ticks' time.
TEST(GifRecording, TheLastFrameIsHeldAtLeastTwoSeconds) {
  // 60 ticks of 30 ms are 1.8 s, so the last frame is raised from 180 to 200; 100 ticks are 3 s,
  // already longer, and stay at 300.
  const struct {
    std::uint64_t every;
    double tick_seconds;
    int delay, last;
  } cases[] = {{1, 0.0, 2, 200}, {60, 0.03, 180, 200}, {100, 0.03, 300, 300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.every) + " ticks of " + std::to_string(c.tick_seconds) + " s");
    const std::string path = Temp("held.gif");
    auto recording = platform::OpenGifRecording(path, c.every, c.tick_seconds, 1);
    auto field = Field();
    // Samples ticks 0, every, 2 x every and 3 x every. Finish then closes on the last of these, so
    // there are four frames and not five.
    for (std::uint64_t tick = 0; tick <= 3 * c.every; tick += c.every) {
      Put(*field, static_cast<int>(tick % 320), 7, 1);
      recording->Sample(tick, *field);
    }
    ASSERT_EQ(recording->Finish(3 * c.every, *field), "");
    const Gif gif = ReadGif(path);
    ASSERT_EQ(gif.frames.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(gif.frames[i].delay, c.delay) << i;
    EXPECT_EQ(gif.frames[3].delay, c.last);
    std::remove(path.c_str());
  }
}

// From scale 2 up a frame is N x 320 by N x 240: each pixel an N-wide block,
// each row shown 1.2 times, as the window shows the field; a changed
// rectangle covers just the blocks of the pixels that changed.
TEST(GifRecording, ScaledFramesAreTheFieldAt4To3) {
  for (const int scale : {2, 3, 8}) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    const int width = 320 * scale, height = 240 * scale;
    const std::string path = Temp("scaled.gif");
    auto recording = platform::OpenGifRecording(path, 1, 0.03, scale);
    auto field = Field();
    for (int x = 0; x < 320; ++x) Put(*field, x, (x * 7) % 200, 1 + x % 3);
    recording->Sample(0, *field);
    const auto first = Pixels(*field);
    // Both pixels were 0 before, as column 10 is coloured at row 70 and column 40 at row 80. Tick
    // 1 is never sampled, so Finish adds the second frame, from column 10 to 40 and row 20 to 199.
    Put(*field, 10, 20, 2);
    Put(*field, 40, 199, 3);
    ASSERT_EQ(recording->Finish(1, *field), "");
    const Gif gif = ReadGif(path);
    ASSERT_EQ(gif.error, "");
    EXPECT_EQ(gif.width, width);
    EXPECT_EQ(gif.height, height);
    ASSERT_EQ(gif.frames.size(), 2u);
    // Builds the expected picture independently, from the field alone. At scale 2 the height is
    // 480 and output row y shows field row y * 200 / 480, so rows 0 to 2 show row 0 and rows 3 and
    // 4 show row 1.
    const auto scaled = [&](const std::vector<std::uint8_t>& surface) {
      std::vector<std::uint8_t> frame(static_cast<std::size_t>(width) * height);
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
          frame[static_cast<std::size_t>(y) * width + x] =
              surface[(y * 200 / height) * 320 + x / scale];
      }
      return frame;
    };
    EXPECT_EQ(Differing(Compose(gif, 1), scaled(first)), 0);
    EXPECT_EQ(Differing(Compose(gif, 2), scaled(Pixels(*field))), 0);
    const auto& changed = gif.frames[1];
    EXPECT_EQ(changed.left, 10 * scale);
    EXPECT_EQ(changed.width, 31 * scale);
    // Rounds up, because a row that starts partway still shows the field row before it. At scale 2
    // this is 9799 / 200 = 48, and 48 * 200 / 480 is 20.
    EXPECT_EQ(changed.top, (20 * height + 199) / 200) << "the first row that shows row 20";
    EXPECT_EQ(changed.top + changed.height, height) << "down to the last row";
    std::remove(path.c_str());
  }
}

TEST(GifRecording, TheNextTickAskedForNeverWrapsAround) {
  const std::string path = Temp("wrap.gif");
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  auto recording = platform::OpenGifRecording(path, kMax - 1, 0.0, 1);
  auto field = Field();
  EXPECT_EQ(recording->Sample(0, *field), kMax - 1);
  // The plain sum would wrap to kMax - 3, a tick already past; the answer must stop at kMax
  // instead.
  EXPECT_EQ(recording->Sample(kMax - 1, *field), kMax);
  EXPECT_EQ(recording->Finish(kMax - 1, *field), "");
  std::remove(path.c_str());
}

TEST(GifRecording, AFileThatCannotBeWrittenSaysWhyAndAsksForNoMoreTicks) {
  const struct {
    const char* path;
    const char* reason;
  } cases[] = {
      {"/nonexistent-dir/run.gif", "No such file or directory"},
      {"/dev/full", "No space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto recording = platform::OpenGifRecording(c.path, 1, 0.03, 1);
    auto field = Field();
    // The bytes gather in a buffer first: /dev/full fails when it is flushed,
    // after a few frames of noise.
    std::uint32_t noise = 1;
    std::uint64_t tick = 0;
    // Any answer but the next tick means the recording has given up. The limit of 100 ends the
    // loop if a failure is never noticed, and the check below then fails.
    while (tick < 100 && recording->Sample(tick, *field) == tick + 1) {
      for (auto& pixel : std::span(field->pixels, field->Area())) {
        // Random pixels compress badly, so the buffer fills within a few frames. The top two bits
        // give a colour from 0 to 3; the low bits of such a generator repeat after a few steps.
        noise = noise * 1664525u + 1013904223u;
        pixel = ColorIndex(noise >> 30);
      }
      ++tick;
    }
    EXPECT_LT(tick, 100u);
    EXPECT_EQ(recording->Finish(tick, *field),
              std::string("colony: cannot write recording ") + c.path + ": " + c.reason);
  }
}

}  // namespace

namespace paced {

// The test's clock: the time it says is the one the test sets.
platform::Nanos now = 0;
platform::Nanos Clock() {
  return now;
}

}  // namespace paced

// Without a frame count, frames are at most 50 a second of the run's time:
// every tick at 20 ms a tick or slower, as the run with no options goes.
TEST(GifRecording, PacedFramesAreTicksAtLeastTwoHundredthsApart) {
  // The ticks needed to fill 0.02 s, rounded up: 0.019 s needs 2, and 1/75 s needs 1.5, so 2.
  // Exact quotients must not be pushed up by floating-point error, as 0.001 s is 20 and not 21. At
  // 0 s every tick is asked for.
  const struct {
    double tick_seconds;
    std::uint64_t ticks;
  } cases[] = {{0.03, 1},   {0.02, 1},     {1.0 / 50, 1}, {0.019, 2},       {1.0 / 20000, 400},
               {0.001, 20}, {1.0 / 75, 2}, {0.0, 1},      {1e-8, 2'000'000}};
  for (const auto& c : cases) {
    EXPECT_EQ(platform::PacedFrameTicks(c.tick_seconds), c.ticks) << c.tick_seconds << " s a tick";
  }
}

// At a pace the frames fall on fixed ticks and their delays add up to the
// run's time, rounding and all; flat out the clock says when a frame is due
// and how long it showed.
TEST(GifRecording, PacedFramesKeepTheRunsTime) {
  // At 75 a second a frame comes every 2 ticks, so frames end at 2.67, 5.33, 8 and 10.67
  // hundredths. Rounding those times to 3, 5, 8 and 11 gives delays 3, 2, 3, 3, where rounding
  // each length alone would give 3 every time and drift. The clock stands still in that case, so
  // the time has to come from the ticks.
  const struct {
    const char* what;
    double tick_seconds;
    platform::Nanos tick_nanos;  // how long each tick takes by the clock
    std::uint64_t ticks;
    std::vector<int> delays;
  } cases[] = {
      {"30 ms a tick", 0.03, 30'000'000, 4, {3, 3, 3, 3, 200}},
      {"75 a second", 1.0 / 75, 0, 8, {3, 2, 3, 3, 200}},
      {"flat out, 7 ms a tick", 0.0, 7'000'000, 10, {2, 2, 2, 2, 200}},
      {"flat out, 1 ms a tick", 0.0, 1'000'000, 95, {2, 2, 2, 2, 2, 200}},
      {"flat out, 10 us a tick", 0.0, 10'000, 10'000, {2, 2, 2, 2, 2, 200}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Temp("paced.gif");
    // Starts well away from 0, so a recording that measured from zero instead of from its own
    // start would get its first delay wrong.
    paced::now = 5'000'000'000;
    const platform::Nanos start = paced::now;
    auto recording = platform::OpenPacedGifRecording(path, c.tick_seconds, 1, paced::Clock);
    auto field = Field();
    std::uint64_t next = 0;
    for (std::uint64_t tick = 0; tick <= c.ticks; ++tick) {
      paced::now = start + static_cast<platform::Nanos>(tick) * c.tick_nanos;
      // After tick 319 the row is full and the field no longer changes, so the case of 10,000
      // ticks also checks that still frames are written to keep the time.
      Put(*field, static_cast<int>(tick % 320), 9, 1);
      if (tick == next) next = recording->Sample(tick, *field);
      // An answer at or before this tick would never match again, and the rest of the run would go
      // unsampled.
      ASSERT_GT(next, tick);
    }
    ASSERT_EQ(recording->Finish(c.ticks, *field), "");
    const Gif gif = ReadGif(path);
    ASSERT_EQ(gif.error, "");
    std::vector<int> delays;
    for (const auto& frame : gif.frames) delays.push_back(frame.delay);
    EXPECT_EQ(delays, c.delays);
    EXPECT_EQ(Compose(gif, gif.frames.size()), Pixels(*field)) << "the last frame is the field";
    std::remove(path.c_str());
  }
}
