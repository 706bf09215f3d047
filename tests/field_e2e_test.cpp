// Runs on other fields and from other starts, as a user runs them: every
// output the size of the field, the window and the terminal showing all of
// it, and seeded runs that repeat.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/watchers/stats_columns.h"
#include "support/gif_file.h"
#include "support/png_file.h"
#include "support/process.h"
#include "support/pty.h"
#include "support/screen.h"
#include "support/test_folder.h"
#include "support/xvfb.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// Clears what an earlier process with the same id may have left, then makes the folder anew. The
// process id keeps test programs that run at once apart. Each test removes its folder on its last
// line, so a failed ASSERT, which returns early, leaves the files behind to look at.
std::string Folder(const std::string& name) {
  const std::string path = TestFolder() + "colony-field-" + name + "-" + std::to_string(getpid());
  fs::remove_all(path);
  fs::create_directories(path);
  return path;
}

// Puts the flags for no display and no delay ahead of the caller's and returns once the program
// has ended. The vector is taken by value, so the insertion never reaches the caller's list.
Outcome Colony(std::vector<std::string> args) {
  args.insert(args.begin(), {"--display", "none", "--delay", "0"});
  return RunProgram(ColonyBinary(), args, Headless());
}

// Cuts out the text between the prefix and the first '<': with 15 characters of prefix and the '<'
// at 18, that is substr(15, 3), a three-digit census. A wrong prefix is only recorded as a failure
// and the cutting goes on; with no '<' at all the rest of the output comes back.
std::string Report(const Outcome& outcome) {
  const std::string prefix = "pocet nakladu: ";
  EXPECT_EQ(outcome.out.rfind(prefix, 0), 0u) << outcome.out;
  return outcome.out.substr(prefix.size(), outcome.out.find('<') - prefix.size());
}

int CountOf(const IndexedImage& image, int colour) {
  int count = 0;
  for (std::uint8_t index : image.indices) count += index == colour;
  return count;
}

// Splits the final line into cells by position, ready for indexing with StatsColumn. An empty cell
// between two commas is kept, one after the last comma is not.
std::vector<std::string> LastRow(const std::string& csv) {
  std::istringstream lines(csv);
  std::string line, last;
  while (std::getline(lines, line)) last = line;
  std::vector<std::string> cells;
  // getline has already taken the newline, so this drops one more character, which has to belong
  // to the line ending or the last cell would come out short. For an empty file the size wraps
  // around, substr still gives "", and no cells come back.
  std::istringstream fields(last.substr(0, last.size() - 1));
  for (std::string cell; std::getline(fields, cell, ',');) cells.push_back(cell);
  return cells;
}

// The snapshot, the stats and the recording of one 640 x 400 run agree with
// each other and with the report.
TEST(FieldEndToEnd, EveryOutputOfA640By400RunIsTheField) {
  const std::string folder = Folder("outputs");
  const Outcome outcome = Colony({"--field", "640x400", "--seed", "6", "--ticks", "3000",
                                  "--snapshot", folder + "/end.png", "--stats", folder + "/run.csv",
                                  "--record", folder + "/run.gif", "--record-every", "500"});
  ASSERT_EQ(outcome.exit_status, 0) << outcome.err;
  const IndexedImage snapshot = ReadIndexedPng(folder + "/end.png");
  ASSERT_EQ(snapshot.width, 640);
  ASSERT_EQ(snapshot.height, 400);
  // Index 1 is a load on the ground and 3 a carrier with a load, so their sum is the census; a
  // carrier without one, index 2, adds nothing.
  const int lying = CountOf(snapshot, 1), carried = CountOf(snapshot, 3);
  EXPECT_EQ(Report(outcome), std::to_string(lying + carried)) << "the census is the picture's";

  const std::vector<std::string> row = LastRow(ReadFile(folder + "/run.csv"));
  using platform::StatsColumn;
  // Has to stop the test on a mismatch, since the lines below index the row without a check.
  ASSERT_EQ(row.size(), platform::kStatsColumns.size());
  EXPECT_EQ(row[StatsColumn("tick")], "3000");
  EXPECT_EQ(row[StatsColumn("census")], Report(outcome));
  EXPECT_EQ(row[StatsColumn("ground")], std::to_string(lying));
  EXPECT_EQ(row[StatsColumn("carried")], std::to_string(carried));
  EXPECT_EQ(row[StatsColumn("width")] + "x" + row[StatsColumn("height")], "640x400");

  const Gif gif = ReadGif(folder + "/run.gif");
  ASSERT_EQ(gif.error, "");
  EXPECT_EQ(gif.width, 640);
  EXPECT_EQ(gif.height, 400);
  ASSERT_EQ(gif.frames.size(), 7u);  // ticks 0, 500, ... 3000
  // The run's 3000 ticks are a multiple of the 500 between frames, so the last frame falls on the
  // very tick the snapshot shows. With another interval the two pictures could differ.
  const std::vector<std::uint8_t> last = Compose(gif, gif.frames.size());
  EXPECT_TRUE(last == snapshot.indices) << "the last frame is the snapshot";
  fs::remove_all(folder);
}

TEST(FieldEndToEnd, ScaledFramesAreTheFieldNTimesWideAndOnePointTwoNTimesTall) {
  const std::string folder = Folder("scaled");
  // The 1.2 applies to the height alone: 640x400 at 2 is 640 * 2 = 1280 by 400 * 2 * 1.2 = 960,
  // and 100x30 at 3 is 300 by 30 * 3 * 1.2 = 108.
  const struct {
    const char* field;
    const char* scale;
    int width, height;
  } cases[] = {{"640x400", "2", 1280, 960}, {"100x30", "3", 300, 108}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " at " + c.scale);
    const Outcome outcome =
        Colony({"--field", c.field, "--start", "15,15", "--seed", "2", "--ticks", "20", "--record",
                folder + "/run.gif", "--record-scale", c.scale});
    ASSERT_EQ(outcome.exit_status, 0) << outcome.err;
    const Gif gif = ReadGif(folder + "/run.gif");
    EXPECT_EQ(gif.width, c.width);
    EXPECT_EQ(gif.height, c.height);
  }
  fs::remove_all(folder);
}

struct Picture {
  std::string report;
  IndexedImage image;
};

// Runs with seed 11, the seed the window test also passes, so pictures made here can be compared
// with that window. Each call overwrites the same snapshot.png, which is why the image is read
// into memory before returning. The status check is an EXPECT because ASSERT cannot be used in a
// function that returns a value.
Picture RunTo(const std::string& folder, std::vector<std::string> args) {
  const std::string path = folder + "/snapshot.png";
  args.insert(args.end(), {"--seed", "11", "--snapshot", path});
  const Outcome outcome = Colony(args);
  EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
  return {Report(outcome), ReadIndexedPng(path)};
}

// Where the carriers show: pixels of colours 2 and 3, as x,y.
std::set<std::pair<int, int>> CarrierPixels(const IndexedImage& image) {
  std::set<std::pair<int, int>> at;
  for (std::size_t i = 0; i < image.indices.size(); ++i) {
    // Pixels are stored row by row: in a field 640 wide, index 248948 is 388 * 640 + 628, the
    // point (628, 388). Carriers on the same pixel give one entry.
    if (image.indices[i] >= 2) at.insert({int(i % image.width), int(i / image.width)});
  }
  return at;
}

TEST(FieldEndToEnd, AStartOfTheUsersChoiceAndARandomOneRepeatWithTheSeed) {
  const std::string folder = Folder("start");
  // From the corner, the first step bounces off both bounds.
  const Picture corner =
      RunTo(folder, {"--field", "640x400", "--start", "629,389", "--ticks", "1"});
  // A single entry means that all carriers, set down on one point, are still together after one
  // tick.
  EXPECT_EQ(CarrierPixels(corner.image), (std::set<std::pair<int, int>>{{628, 388}}));
  const Picture point = RunTo(folder, {"--field", "640x400", "--start", "600,30", "--ticks", "1"});
  EXPECT_EQ(CarrierPixels(point.image), (std::set<std::pair<int, int>>{{601, 31}}));

  const std::vector<std::string> random = {"--field", "640x400", "--start",
                                           "random",  "--ticks", "1"};
  const Picture first = RunTo(folder, random);
  const Picture again = RunTo(folder, random);
  EXPECT_EQ(first.report, again.report);
  EXPECT_TRUE(first.image.indices == again.image.indices) << "the same seed, the same run";
  // The set merges carriers that share a pixel, so ten entries also mean that no two of them met;
  // the fixed seed keeps that repeatable.
  EXPECT_EQ(CarrierPixels(first.image).size(), 10u) << "ten carriers on ten points";
  for (const auto& [x, y] : CarrierPixels(first.image)) {
    // Leaves a margin of 9 pixels on every side: 0 to 8 and 631 to 639 across, 391 to 399 at the
    // bottom.
    EXPECT_TRUE(x >= 9 && x <= 630 && y >= 9 && y <= 390) << x << "," << y;
  }

  // Drawn after the scatter, the start leaves the loads as they were: one
  // carrier's tick changes at most the pixels it covers and takes.
  const Picture described =
      RunTo(folder, {"--field", "640x400", "--carriers", "1", "--ticks", "1"});
  const Picture anywhere =
      RunTo(folder, {"--field", "640x400", "--carriers", "1", "--start", "random", "--ticks", "1"});
  // Counts pixels that show a lying load in just one of the two pictures. A carrier's colour hides
  // what is under it, so a load beneath a carrier counts as missing there.
  int loads_differing = 0;
  for (std::size_t i = 0; i < described.image.indices.size(); ++i)
    loads_differing += (described.image.indices[i] == 1) != (anywhere.image.indices[i] == 1);
  EXPECT_LE(loads_differing, 3);
  // Two empty fields would pass the comparison above as well, so this makes sure there were loads
  // to compare.
  EXPECT_GT(CountOf(anywhere.image, 1), 250);
  fs::remove_all(folder);
}

// The window under a private X server: every pixel of a 640 x 400 field at
// the centre of the block it is shown as, rows 1.2 times as tall.
TEST(FieldEndToEnd, TheWindowShowsTheWholeField) {
  constexpr int kWidth = 640, kHeight = 400;
  const std::string folder = Folder("window");
  std::vector<IndexedImage> ticks;
  // The capture below can land on any early tick, so a reference picture is made for each of the
  // first six.
  for (int tick = 1; tick <= 6; ++tick) {
    ticks.push_back(RunTo(folder, {"--field", "640x400", "--ticks", std::to_string(tick)}).image);
  }
  Xvfb xvfb;
  RunOptions options;
  options.env["DISPLAY"] = xvfb.display();
  options.env["WAYLAND_DISPLAY"] = std::nullopt;
#ifdef COLONY_SANITIZED
  // A leak report at exit would turn the exit status nonzero and fail the check at the end.
  options.env["ASAN_OPTIONS"] = "detect_leaks=0";
#endif
  RunningProgram program(
      ColonyBinary(),
      {"--display", "window", "--field", "640x400", "--seed", "11", "--delay", "1500"}, options);
  const unsigned long window = FindWindow(xvfb.display(), "colony .+ any key ends", 10'000);
  ASSERT_NE(window, 0u);
  // Colours as 0xRRGGBB, looked up by pixel index, so the surfaces may hold only 0 to 3.
  constexpr std::uint32_t kPalette[4] = {0x000000, 0x55FFFF, 0xFF55FF, 0xFFFFFF};
  const auto shows = [&](const Screenshot& shot, const IndexedImage& surface) {
    const double scale = std::min(shot.width / double(kWidth), shot.height / (kHeight * 1.2));
    const double width = kWidth * scale, height = kHeight * 1.2 * scale;
    const double left = (shot.width - width) / 2, top = (shot.height - height) / 2;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const int wx = static_cast<int>(left + (x + 0.5) * width / kWidth);
        const int wy = static_cast<int>(top + (y + 0.5) * height / kHeight);
        if (shot.rgb[wy * shot.width + wx] != kPalette[surface.indices[y * kWidth + x]])
          return false;
      }
    }
    return true;
  };
  bool shown = false;
  Screenshot shot;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!shown && std::chrono::steady_clock::now() < deadline) {
    shot = CaptureWindow(xvfb.display(), window);
    // An empty capture has no pixels to index, so the width is tested before shows runs.
    for (const IndexedImage& tick : ticks) shown = shown || (shot.width > 0 && shows(shot, tick));
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(shown) << "the window never showed a tick's whole field";
  EXPECT_NEAR(double(shot.width) / shot.height, 640.0 / 480.0, 0.02) << "opened at 4:3";
  PressKey(xvfb.display(), window, "x");
  const Outcome outcome = program.Wait();
  EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
  fs::remove_all(folder);
}

// The terminal scales the field down to its cells: a carrier by the field's
// far corner is drawn in the picture's last cells.
TEST(FieldEndToEnd, TheTerminalShowsTheWholeField) {
  constexpr int kColumns = 100, kRows = 40;
  PtySession pty(kColumns, kRows);
  // With no loads on the field, a lit cell near the corner can only come from a carrier.
  pty.Start(ColonyBinary(),
            {"--display", "terminal", "--field", "640x400", "--loads", "0", "--start", "629,389",
             "--seed", "4", "--delay", "400"},
            {{"TERM", "xterm-256color"},
             {"LANG", "C.UTF-8"},
             {"DISPLAY", std::nullopt},
             {"WAYLAND_DISPLAY", std::nullopt}});
  // 640 x 400 shown at 4:3 on 100 x 40 cells is 100 x 37 of them from row 1;
  // the carriers' first ticks keep them within 4 pixels of (629, 389).
  const bool corner_lit = pty.ReadUntilOutput([&](const std::string& drawn) {
    Screen screen(kColumns, kRows);
    screen.Feed(drawn);
    // 629 * 100 / 640 is 98.3, so column 98, and 389 * 37 / 400 is 35.98, which counted from row 1
    // is row 36. The ranges leave a cell on either side for the carriers' wandering.
    for (int y = 35; y <= 37; ++y) {
      for (int x = 97; x < kColumns; ++x) {
        if (screen.Lit(x, y)) return true;
      }
    }
    return false;
  });
  EXPECT_TRUE(corner_lit) << "nothing drawn by the field's far corner";
  // Reached even when the corner stayed dark, since the check above is an EXPECT, so the program
  // is still told to end before Wait.
  pty.Type("x");
  const Outcome outcome = pty.Wait();
  EXPECT_EQ(outcome.exit_status, 0);
}

}  // namespace
