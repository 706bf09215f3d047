// The window view under a real X server: what a person sees and does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "support/png_file.h"
#include "support/process.h"
#include "support/xvfb.h"

namespace {

using namespace testing_support;

constexpr std::uint32_t kPalette[4] = {0x000000, 0x55FFFF, 0xFF55FF, 0xFFFFFF};

class WindowTest : public testing::Test {
 protected:
  RunOptions OnDisplay() {
    RunOptions options;
    options.env["DISPLAY"] = xvfb_.display();
    options.env["WAYLAND_DISPLAY"] = std::nullopt;
#ifdef COLONY_SANITIZED
    // SDL unloads its X11 and D-Bus libraries when it quits, leaving their
    // allocations behind with no module to name or suppress them by.
    options.env["ASAN_OPTIONS"] = "detect_leaks=0";
#endif
    return options;
  }

  void Pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }

  Xvfb xvfb_;
};

// The window's picture brought back to the surface: each surface pixel read
// at the centre of the block it is shown as.
std::vector<int> SurfaceSeenIn(const Screenshot& shot) {
  std::vector<int> indices;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int wx = (2 * x + 1) * shot.width / 640;
      const int wy = (2 * y + 1) * shot.height / 400;
      const std::uint32_t rgb = shot.rgb[wy * shot.width + wx];
      int index = -1;
      for (int i = 0; i < 4; ++i) {
        if (kPalette[i] == rgb) index = i;
      }
      indices.push_back(index);
    }
  }
  return indices;
}

TEST_F(WindowTest, TheWindowShowsTheSurfaceAt4To3AndAKeyEndsTheRun) {
  const std::string snapshot = testing::TempDir() + "colony-window.png";
  RunningProgram program(
      ColonyBinary(),
      {"--display", "window", "--seed", "3", "--delay", "2500", "--snapshot", snapshot},
      OnDisplay());
  const unsigned long window = FindWindow(xvfb_.display(), "colony", 10'000);
  ASSERT_NE(window, 0u) << "no window titled colony";
  Pause(400);  // the first tick is shown at once; the second comes after 2.5 s
  const Screenshot shot = CaptureWindow(xvfb_.display(), window);
  PressKey(xvfb_.display(), window, "q");
  const Outcome outcome = program.Wait();
  EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
  EXPECT_THAT(outcome.out, testing::MatchesRegex("pocet nakladu: [0-9]+<\r\n"));

  ASSERT_GT(shot.width, 0) << "xwd read nothing back";
  EXPECT_EQ(shot.width * 3, shot.height * 4) << shot.width << " x " << shot.height;
  EXPECT_EQ(shot.width % 320, 0) << "a whole multiple of 320 x 240";
  const auto surface = ReadIndexedPng(snapshot);
  ASSERT_EQ(surface.width, 320);
  const std::vector<int> seen = SurfaceSeenIn(shot);
  int differing = 0;
  for (std::size_t i = 0; i < seen.size(); ++i) differing += seen[i] != surface.indices[i];
  EXPECT_EQ(differing, 0) << "pixels where the window and the snapshot differ";
}

TEST_F(WindowTest, TheCloseButtonEndsTheTicksLikeAKey) {
  RunningProgram program(ColonyBinary(), {"--display", "window", "--delay", "10"}, OnDisplay());
  const unsigned long window = FindWindow(xvfb_.display(), "colony", 10'000);
  ASSERT_NE(window, 0u);
  Pause(200);
  RequestClose(xvfb_.display(), window);
  const Outcome outcome = program.Wait();
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_THAT(outcome.out, testing::MatchesRegex("pocet nakladu: [0-9]+<\r\n"));
  EXPECT_EQ(outcome.err, "");
}

TEST_F(WindowTest, KeysInTheWindowEndTheTicksCtrlCAsAnyAndCtrlBreakAsTheBreak) {
  const struct {
    const char* key;
    int status;
    const char* out;
  } cases[] = {
      {"space", 0, "pocet nakladu: [0-9]+<\r\n"},
      {"ctrl+c", 0, "pocet nakladu: [0-9]+<\r\n"},
      {"ctrl+Pause", 255, "\\^C\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    RunningProgram program(ColonyBinary(), {"--display", "window", "--delay", "10"}, OnDisplay());
    const unsigned long window = FindWindow(xvfb_.display(), "colony", 10'000);
    ASSERT_NE(window, 0u);
    PressKey(xvfb_.display(), window, c.key);
    const Outcome outcome = program.Wait();
    EXPECT_EQ(outcome.exit_status, c.status);
    EXPECT_THAT(outcome.out, testing::MatchesRegex(c.out));
  }
}

TEST_F(WindowTest, SigintIsTheBreakAsOnEverySurface) {
  RunningProgram program(ColonyBinary(), {"--display", "window", "--delay", "10"}, OnDisplay());
  ASSERT_NE(FindWindow(xvfb_.display(), "colony", 10'000), 0u);
  program.Signal(SIGINT);
  const Outcome outcome = program.Wait();
  EXPECT_EQ(outcome.exit_status, 255);
  EXPECT_EQ(outcome.out, "^C\r\n");
}

TEST_F(WindowTest, WithoutAReachableDisplayTheFirstPixelFails) {
  RunOptions options = OnDisplay();
  options.env["DISPLAY"] = ":4095";
  const Outcome outcome = RunProgram(ColonyBinary(), {"--display", "window"}, options);
  EXPECT_EQ(outcome.exit_status, 1);
  EXPECT_EQ(outcome.out, "BGI Error: Graphics not initialized (use InitGraph)\r\n");
}

TEST_F(WindowTest, AutoOpensTheWindowWhereThereIsADisplay) {
  RunningProgram program(ColonyBinary(), {"--delay", "10"}, OnDisplay());
  const unsigned long window = FindWindow(xvfb_.display(), "colony", 10'000);
  ASSERT_NE(window, 0u);
  PressKey(xvfb_.display(), window, "space");
  EXPECT_EQ(program.Wait().exit_status, 0);
}

}  // namespace
