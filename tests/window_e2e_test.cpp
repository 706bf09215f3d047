// The window view under a real X server: what a person sees and does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <fstream>

#include <stdlib.h>
#include <unistd.h>

#include "support/png_file.h"
#include "support/process.h"
#include "support/test_folder.h"
#include "support/wait_until.h"
#include "support/xvfb.h"

namespace {

using namespace testing_support;

constexpr std::uint32_t kPalette[4] = {0x000000, 0x55FFFF, 0xFF55FF, 0xFFFFFF};
// The title of a run that is not interactive, as xdotool's search matches it
// (its dot is one character to the window and two bytes to the search).
constexpr char kTitle[] = "colony .+ any key ends";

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

  Xvfb xvfb_;
};

// Where the picture lies in a window: the largest 4:3 area, centred.
struct Picture {
  double left, top, width, height;
};

Picture PictureIn(const Screenshot& shot) {
  const double scale = std::min(shot.width / 320.0, shot.height / 240.0);
  const double width = 320 * scale, height = 240 * scale;
  return {(shot.width - width) / 2, (shot.height - height) / 2, width, height};
}

// The window's picture brought back to the surface: each surface pixel read
// at the centre of the block it is shown as, -1 where that is no palette colour.
std::vector<int> SurfaceSeenIn(const Screenshot& shot) {
  const Picture picture = PictureIn(shot);
  std::vector<int> indices;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int wx = static_cast<int>(picture.left + (x + 0.5) * picture.width / 320);
      const int wy = static_cast<int>(picture.top + (y + 0.5) * picture.height / 200);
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

int PixelsDiffering(const std::vector<int>& seen, const IndexedImage& surface) {
  int differing = 0;
  for (std::size_t i = 0; i < seen.size(); ++i) differing += seen[i] != surface.indices[i];
  return differing;
}

// Anything drawn beside the picture, in the bars.
int LitPixelsBesideThePicture(const Screenshot& shot) {
  const Picture picture = PictureIn(shot);
  int lit = 0;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const bool beside = x < picture.left - 1 || x > picture.left + picture.width + 1 ||
                          y < picture.top - 1 || y > picture.top + picture.height + 1;
      if (beside && shot.rgb[y * shot.width + x] != 0) ++lit;
    }
  }
  return lit;
}

// The surfaces a seeded run has after each of its first ticks, from the
// invisible surface: the same seed gives the same ticks in every view.
std::vector<IndexedImage> SurfacesAfterTicks(const std::string& seed, int ticks) {
  std::vector<IndexedImage> surfaces;
  const std::string path = testing_support::TestFolder() + "colony-window-tick.png";
  for (int tick = 1; tick <= ticks; ++tick) {
    RunProgram(ColonyBinary(), {"--display", "none", "--seed", seed, "--ticks",
                                std::to_string(tick), "--delay", "0", "--snapshot", path});
    surfaces.push_back(ReadIndexedPng(path));
  }
  return surfaces;
}

// A capture of the window takes an xwd run: looked at less often.
constexpr int kCapturePoll = 50;

// Captures the window until anything lit shows in it: a frame of the ticks.
bool WaitUntilDrawn(const std::string& display, unsigned long window) {
  return WaitUntil(
      [&] {
        const Screenshot shot = CaptureWindow(display, window);
        return std::any_of(shot.rgb.begin(), shot.rgb.end(),
                           [](std::uint32_t rgb) { return rgb != 0; });
      },
      30'000, kCapturePoll);
}

// Captures the window until it shows one of the surfaces whole, at the size
// asked for (0: any); the tick shown (1 up), or 0 when it never does.
int WaitUntilShowingATick(const std::string& display, unsigned long window,
                          const std::vector<IndexedImage>& surfaces, Screenshot& shot,
                          int width = 0, int height = 0) {
  int shown = 0;
  WaitUntil(
      [&] {
        shot = CaptureWindow(display, window);
        if (shot.width == 0 || (width != 0 && (shot.width != width || shot.height != height)))
          return false;
        const std::vector<int> seen = SurfaceSeenIn(shot);
        for (std::size_t i = 0; i < surfaces.size() && shown == 0; ++i) {
          if (PixelsDiffering(seen, surfaces[i]) == 0) shown = static_cast<int>(i) + 1;
        }
        return shown != 0;
      },
      30'000, kCapturePoll);
  return shown;
}

TEST_F(WindowTest, TheWindowShowsTheSurfaceAt4To3AndKeepsItSoWhenResized) {
  // Ticks are long, but the test never counts on one lasting: each picture
  // must be the whole surface of some tick.
  const std::vector<IndexedImage> surfaces = SurfacesAfterTicks("3", 40);
  RunningProgram program(ColonyBinary(), {"--display", "window", "--seed", "3", "--delay", "2000"},
                         OnDisplay());
  const unsigned long window = FindWindow(xvfb_.display(), kTitle, 10'000);
  ASSERT_NE(window, 0u) << "no window titled colony";
  Screenshot opened;
  EXPECT_GT(WaitUntilShowingATick(xvfb_.display(), window, surfaces, opened), 0)
      << "the window never showed a tick's surface";
  CommandOutput("DISPLAY=" + xvfb_.display() + " xdotool windowsize --sync " +
                std::to_string(window) + " 1000 500");
  Screenshot resized;
  EXPECT_GT(WaitUntilShowingATick(xvfb_.display(), window, surfaces, resized, 1000, 500), 0)
      << "the resized window never showed a tick's surface";
  PressKey(xvfb_.display(), window, "q");
  const Outcome outcome = program.Wait();
  EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
  EXPECT_THAT(outcome.out, testing::MatchesRegex("pocet nakladu: [0-9]+<\r\n"));

  ASSERT_GT(opened.width, 0) << "xwd read nothing back";
  EXPECT_EQ(opened.width * 3, opened.height * 4) << opened.width << " x " << opened.height;
  EXPECT_EQ(opened.width % 320, 0) << "a whole multiple of 320 x 240";
  ASSERT_EQ(resized.width, 1000);
  ASSERT_EQ(resized.height, 500);
  EXPECT_EQ(LitPixelsBesideThePicture(resized), 0) << "the bars are black";
}

TEST_F(WindowTest, TheCloseButtonEndsTheTicksLikeAKey) {
  RunningProgram program(ColonyBinary(), {"--display", "window", "--delay", "10"}, OnDisplay());
  const unsigned long window = FindWindow(xvfb_.display(), kTitle, 10'000);
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(WaitUntilDrawn(xvfb_.display(), window)) << "the ticks have begun";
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
    const unsigned long window = FindWindow(xvfb_.display(), kTitle, 10'000);
    ASSERT_NE(window, 0u);
    PressKey(xvfb_.display(), window, c.key);
    const Outcome outcome = program.Wait();
    EXPECT_EQ(outcome.exit_status, c.status);
    EXPECT_THAT(outcome.out, testing::MatchesRegex(c.out));
  }
}

TEST_F(WindowTest, SigintIsTheBreakAsOnEverySurface) {
  RunningProgram program(ColonyBinary(), {"--display", "window", "--delay", "10"}, OnDisplay());
  ASSERT_NE(FindWindow(xvfb_.display(), kTitle, 10'000), 0u);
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
  EXPECT_EQ(outcome.err,
            "colony: no surface could be opened: no display reachable (DISPLAY=:4095); without a "
            "display, --display terminal draws the run in a terminal and --display none runs it "
            "unseen\n");
}

// What the environment named is echoed with its control characters escaped.
TEST_F(WindowTest, ADisplayNameInTheMessageIsShownSafely) {
  RunOptions options = OnDisplay();
  options.env["DISPLAY"] = ":\x1b]0;title\x07\xc2\x9b";
  const Outcome outcome = RunProgram(ColonyBinary(), {"--display", "window"}, options);
  EXPECT_EQ(outcome.exit_status, 1);
  EXPECT_EQ(outcome.err,
            "colony: no surface could be opened: no display reachable "
            "(DISPLAY=:\\x1b]0;title\\x07\\u009b); without a display, --display terminal draws "
            "the run in a terminal and --display none runs it unseen\n");
}

TEST_F(WindowTest, WithoutAWholeSdlNoWindowOpens) {
  // The display is there, but the SDL found first lacks every function.
  RunOptions options = OnDisplay();
  options.env["LD_LIBRARY_PATH"] = INCOMPLETE_SDL_DIR;
  for (const char* display : {"window", "auto"}) {
    const Outcome outcome = RunProgram(ColonyBinary(), {"--display", display}, options);
    EXPECT_EQ(outcome.exit_status, 1) << display;
    EXPECT_EQ(outcome.out, "BGI Error: Graphics not initialized (use InitGraph)\r\n") << display;
    EXPECT_THAT(outcome.err,
                testing::StartsWith("colony: no surface could be opened: the window library "
                                    "(libSDL2-2.0.so.0) is missing or incomplete"))
        << display;
  }
}

// The window's title, as a window manager reads it.
std::string TitleOf(const std::string& display, unsigned long window) {
  std::string title =
      CommandOutput("DISPLAY=" + display + " xdotool getwindowname " + std::to_string(window));
  if (!title.empty() && title.back() == '\n') title.pop_back();
  return title;
}

// Waits until the title says what the predicate wants; the last title read.
template <class Wanted>
std::string WaitForTitle(const std::string& display, unsigned long window, Wanted wanted) {
  std::string title;
  const bool came = WaitUntil(
      [&] {
        title = TitleOf(display, window);
        return wanted(title);
      },
      30'000, kCapturePoll);
  if (!came) ADD_FAILURE() << "the title never came: " << title;
  return title;
}

// The figure whose digits (and commas) end where `at` begins in the title.
std::uint64_t FigureBefore(const std::string& title, std::size_t at) {
  std::string digits;
  while (at > 0 &&
         (std::isdigit(static_cast<unsigned char>(title[at - 1])) || title[at - 1] == ',')) {
    if (title[--at] != ',') digits.insert(digits.begin(), title[at]);
  }
  return digits.empty() ? 0 : std::stoull(digits);
}

std::uint64_t TickIn(const std::string& title) {
  const auto at = title.find("tick ");
  if (at == std::string::npos) return 0;
  return FigureBefore(title, title.find(' ', at + 5));
}

std::uint64_t RateIn(const std::string& title) {
  const auto at = title.find("/s");
  return at == std::string::npos ? 0 : FigureBefore(title, at);
}

TEST_F(WindowTest, FlatOutAKeyEndsTheRunAtOnce) {
  RunningProgram program(ColonyBinary(), {"--display", "window", "--delay", "0"}, OnDisplay());
  const unsigned long window = FindWindow(xvfb_.display(), kTitle, 10'000);
  ASSERT_NE(window, 0u);
  PressKey(xvfb_.display(), window, "x");
  const Outcome outcome = program.Wait();
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_THAT(outcome.out, testing::MatchesRegex("pocet nakladu: [0-9]+<\r\n"));
}

TEST_F(WindowTest, FlatOutTheReportAndSnapshotAreThoseOfTheInvisibleSurface) {
  const std::string window_png = testing_support::TestFolder() + "colony-window-flat.png";
  const std::string none_png = testing_support::TestFolder() + "colony-window-none-flat.png";
  const std::vector<std::string> run = {"--delay", "0", "--ticks", "300000", "--seed", "6"};
  std::vector<std::string> args = {"--display", "window"};
  args.insert(args.end(), run.begin(), run.end());
  args.insert(args.end(), {"--snapshot", window_png});
  const Outcome shown = RunProgram(ColonyBinary(), args, OnDisplay());
  args = {"--display", "none"};
  args.insert(args.end(), run.begin(), run.end());
  args.insert(args.end(), {"--snapshot", none_png});
  const Outcome none = RunProgram(ColonyBinary(), args, OnDisplay());
  ASSERT_EQ(shown.exit_status, 0) << shown.err;
  ASSERT_EQ(none.exit_status, 0);
  EXPECT_EQ(shown.out, none.out);
  EXPECT_FALSE(ReadFile(none_png).empty());
  EXPECT_EQ(ReadFile(window_png), ReadFile(none_png));
}

// The live figures are the title: pause stops the ticks, a step runs one,
// + and - double and halve the pace, s writes the field, q ends.
TEST_F(WindowTest, InteractiveControlsAndTheFiguresInTheTitle) {
  std::string dir_template = testing_support::TestFolder() + "colony-window-interactive-XXXXXX";
  const std::string dir = mkdtemp(dir_template.data());
  RunOptions options = OnDisplay();
  options.cwd = dir;
  RunningProgram program(ColonyBinary(),
                         {"--display", "window", "-i", "--rate", "400", "--seed", "3"}, options);
  const unsigned long window = FindWindow(xvfb_.display(), "colony .*", 10'000);
  ASSERT_NE(window, 0u);
  const std::string display = xvfb_.display();
  WaitForTitle(display, window, [](const std::string& t) {
    return t.find(" loads") != std::string::npos && RateIn(t) >= 300 && RateIn(t) <= 500;
  });
  PressKey(display, window, "plus");
  WaitForTitle(display, window,
               [](const std::string& t) { return RateIn(t) >= 700 && RateIn(t) <= 900; });
  PressKey(display, window, "minus");
  PressKey(display, window, "Down");
  WaitForTitle(display, window,
               [](const std::string& t) { return RateIn(t) >= 150 && RateIn(t) <= 250; });

  PressKey(display, window, "space");
  const std::string paused = WaitForTitle(display, window, [](const std::string& t) {
    return t.find(" \u00b7 paused") != std::string::npos;
  });
  const std::uint64_t tick = TickIn(paused);
  EXPECT_THAT(paused, testing::ContainsRegex(" [0-9]+/300 loads"))
      << "of the 300 loads seed 3 places";
  EXPECT_THAT(paused, testing::HasSubstr("paused, resumes at 200/s"));
  // While paused, the pace changes only the figures, not the tick.
  PressKey(display, window, "plus");
  const std::string faster = WaitForTitle(display, window, [](const std::string& t) {
    return t.find("resumes at 400/s") != std::string::npos;
  });
  EXPECT_EQ(TickIn(faster), tick);
  PressKey(display, window, "s");
  const std::string name = "colony-3-" + std::to_string(tick) + ".png";
  WaitForTitle(display, window,
               [&](const std::string& t) { return t.find("wrote " + name) != std::string::npos; });
  PressKey(display, window, "Right");
  WaitForTitle(display, window, [&](const std::string& t) { return TickIn(t) == tick + 1; });
  PressKey(display, window, "period");
  const std::string stepped =
      WaitForTitle(display, window, [&](const std::string& t) { return TickIn(t) == tick + 2; });
  EXPECT_NE(stepped.find("paused"), std::string::npos);
  EXPECT_EQ(ReadIndexedPng(dir + "/" + name).width, 320);

  PressKey(display, window, "q");
  const Outcome outcome = program.Wait();
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_THAT(outcome.out, testing::MatchesRegex("pocet nakladu: [0-9]+<\r\n"));
  CommandOutput("rm -r " + dir);
}

// The title says how to end, and in an interactive run how to see the keys.
TEST_F(WindowTest, TheTitleSaysHowToEndAndWhereTheKeysAre) {
  const std::string display = xvfb_.display();
  {
    RunningProgram program(ColonyBinary(), {"--display", "window", "--delay", "5"}, OnDisplay());
    const unsigned long window = FindWindow(display, kTitle, 10'000);
    ASSERT_NE(window, 0u);
    EXPECT_EQ(TitleOf(display, window), "colony \u00b7 any key ends");
    PressKey(display, window, "question");
    EXPECT_EQ(program.Wait().exit_status, 0) << "without -i, ? is a key like any other";
  }
  RunningProgram program(ColonyBinary(), {"--display", "window", "-i", "--delay", "5"},
                         OnDisplay());
  const unsigned long window = FindWindow(display, "colony .*", 10'000);
  ASSERT_NE(window, 0u);
  const std::string title = WaitForTitle(
      display, window, [](const std::string& t) { return t.find(" heaps") != std::string::npos; });
  EXPECT_THAT(title, testing::MatchesRegex("colony \u00b7 tick [0-9,]+ \u00b7 .* \u00b7 "
                                           "q ends, \\? or h shows the keys"));
  PressKey(display, window, "q");
  EXPECT_EQ(program.Wait().exit_status, 0);
}

// Paused, ? shows the keys in a box over the field; the next key, one that
// does nothing, takes them away and leaves the field exactly as it was.
// A bare window manager (twm) reads WM_NAME as ICCCM types it, STRING, which
// is Latin-1: the dot between the figures is byte 0xb7 there, not the two
// bytes of UTF-8 that it would show as "Â·". _NET_WM_NAME keeps UTF-8.
TEST_F(WindowTest, UnderABareWindowManagerTheTitleIsLatin1AsItsTypeSays) {
  if (access("/usr/bin/twm", X_OK) != 0) GTEST_SKIP() << "twm is not installed (make setup-build)";
  // Its own fonts are not on a bare X server: the server's own.
  const std::string settings = testing_support::TestFolder() + "colony-twmrc";
  std::ofstream(settings) << "TitleFont \"fixed\"\nResizeFont \"fixed\"\nMenuFont \"fixed\"\n"
                             "IconFont \"fixed\"\nIconManagerFont \"fixed\"\n";
  RunningProgram manager("/usr/bin/twm", {"-display", xvfb_.display(), "-f", settings},
                         OnDisplay());
  RunningProgram program(ColonyBinary(), {"--display", "window", "-i", "--rate", "100"},
                         OnDisplay());
  const std::string display = xvfb_.display();
  const unsigned long window = FindWindow(display, "colony .*", 10'000);
  ASSERT_NE(window, 0u);
  WaitForTitle(display, window,
               [](const std::string& t) { return t.find(" heaps") != std::string::npos; });
  const auto property = [&](const char* name) {
    return CommandOutput("DISPLAY=" + display + " xprop -id " + std::to_string(window) + " -f " +
                         name + " 8x " + name);
  };
  // "colony · tick": c o l o n y, a space, the dot, a space, t. SDL writes
  // WM_NAME in UTF-8 with each title before the program writes it again, so
  // for a moment after each title it is SDL's.
  const std::string latin1 =
      "WM_NAME(STRING) = 0x63, 0x6f, 0x6c, 0x6f, 0x6e, 0x79, 0x20, 0xb7, 0x20, 0x74";
  std::string wm_name;
  WaitUntil([&] { return (wm_name = property("WM_NAME")).rfind(latin1, 0) == 0; }, 30'000,
            kCapturePoll);
  EXPECT_THAT(wm_name, testing::StartsWith(latin1));
  EXPECT_THAT(property("_NET_WM_NAME"),
              testing::StartsWith("_NET_WM_NAME(UTF8_STRING) = 0x63, 0x6f, 0x6c, 0x6f, 0x6e, "
                                  "0x79, 0x20, 0xc2, 0xb7, 0x20, 0x74"));
  // twm framed it: the window is no longer a child of the root.
  EXPECT_TRUE(WaitUntil(
      [&] {
        const std::string tree =
            CommandOutput("DISPLAY=" + display + " xwininfo -tree -id " + std::to_string(window));
        const std::size_t parent = tree.find("Parent window id:");
        return parent != std::string::npos &&
               tree.substr(parent, tree.find('\n', parent) - parent).find("root") ==
                   std::string::npos;
      },
      30'000, kCapturePoll));
  PressKey(display, window, "q");
  EXPECT_EQ(program.Wait().exit_status, 0);
  manager.Signal(SIGTERM);
  manager.Wait();
}

TEST_F(WindowTest, InteractiveQuestionMarkShowsTheKeysUntilTheNextKey) {
  std::string dir_template = testing_support::TestFolder() + "colony-window-keys-XXXXXX";
  const std::string dir = mkdtemp(dir_template.data());
  RunOptions options = OnDisplay();
  options.cwd = dir;
  RunningProgram program(ColonyBinary(),
                         {"--display", "window", "-i", "--rate", "1000", "--seed", "8"}, options);
  const std::string display = xvfb_.display();
  const unsigned long window = FindWindow(display, "colony .*", 10'000);
  ASSERT_NE(window, 0u);
  PressKey(display, window, "space");
  const std::uint64_t tick = TickIn(WaitForTitle(
      display, window, [](const std::string& t) { return t.find("paused") != std::string::npos; }));
  // The snapshot is the field the window must show again once the keys go.
  PressKey(display, window, "s");
  const std::string name = "colony-8-" + std::to_string(tick) + ".png";
  WaitForTitle(display, window,
               [&](const std::string& t) { return t.find("wrote " + name) != std::string::npos; });
  const IndexedImage field = ReadIndexedPng(dir + "/" + name);
  Screenshot shot;
  ASSERT_EQ(WaitUntilShowingATick(display, window, {field}, shot), 1);

  for (const char* key : {"question", "h"}) {
    SCOPED_TRACE(key);
    PressKey(display, window, key);
    std::vector<int> seen;
    WaitUntil(
        [&] {
          seen = SurfaceSeenIn(CaptureWindow(display, window));
          return PixelsDiffering(seen, field) > 0;
        },
        30'000, kCapturePoll);
    // A box at the centre, white letters on the ground with a cyan edge;
    // everything around it is the field.
    int left = 320, right = -1, top = 200, bottom = -1, ink = 0;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        const int index = seen[static_cast<std::size_t>(y) * 320 + x];
        if (index == field.indices[static_cast<std::size_t>(y) * 320 + x]) continue;
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
        ink += index == 3;
      }
    }
    ASSERT_GE(right, 0) << "the keys were never shown";
    EXPECT_NEAR((left + right) / 2.0, 159.5, 1.0);
    EXPECT_NEAR((top + bottom) / 2.0, 99.5, 1.0);
    EXPECT_GT(ink, 300) << "the letters";
    PressKey(display, window, "x");
    EXPECT_EQ(WaitUntilShowingATick(display, window, {field}, shot), 1)
        << "the field exactly as it was";
  }
  EXPECT_THAT(TitleOf(display, window), testing::HasSubstr("paused")) << "x did nothing";
  PressKey(display, window, "q");
  EXPECT_EQ(program.Wait().exit_status, 0);
  CommandOutput("rm -r " + dir);
}

// With no window manager to put the window back, F11 twice still leaves the
// window at its size showing the whole picture exactly: no offset, crop or
// scale left over from full screen.
TEST_F(WindowTest, FullScreenTwiceUnderABareXServerRestoresThePicture) {
  const std::vector<IndexedImage> surfaces = SurfacesAfterTicks("5", 40);
  RunningProgram program(
      ColonyBinary(), {"--display", "window", "-i", "--seed", "5", "--delay", "2000"}, OnDisplay());
  const std::string display = xvfb_.display();
  const unsigned long window = FindWindow(display, "colony .*", 10'000);
  ASSERT_NE(window, 0u);
  Screenshot opened;
  ASSERT_GT(WaitUntilShowingATick(display, window, surfaces, opened), 0);
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // No window manager takes the window to full screen. Space, taken after
    // both F11s, says when the program has seen them.
    PressKey(display, window, "F11");
    PressKey(display, window, "F11");
    PressKey(display, window, "space");
    const bool pausing = round == 1;
    WaitForTitle(display, window, [&](const std::string& t) {
      return (t.find("paused") != std::string::npos) == pausing &&
             t.find(" heaps") != std::string::npos;
    });
    Screenshot back;
    EXPECT_GT(WaitUntilShowingATick(display, window, surfaces, back, opened.width, opened.height),
              0)
        << "back from full screen, the window never showed a tick's surface whole: " << back.width
        << " x " << back.height;
    EXPECT_EQ(LitPixelsBesideThePicture(back), 0);
  }
  PressKey(display, window, "q");
  EXPECT_EQ(program.Wait().exit_status, 0);
}

// Where the window lies on the screen, as xwininfo tells it.
std::pair<int, int> WindowPosition(const std::string& display, unsigned long window) {
  const std::string info =
      CommandOutput("DISPLAY=" + display + " xwininfo -id " + std::to_string(window));
  const auto read = [&](const std::string& label) {
    const std::size_t at = info.find(label);
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + label.size());
  };
  return {read("Absolute upper-left X:"), read("Absolute upper-left Y:")};
}

// The window is moved apart from being resized, so it may reach its size
// first: waits until it lies where it should; where it was last seen.
std::pair<int, int> WaitForPosition(const std::string& display, unsigned long window,
                                    std::pair<int, int> wanted) {
  std::pair<int, int> seen;
  WaitUntil([&] { return (seen = WindowPosition(display, window)) == wanted; }, 30'000,
            kCapturePoll);
  return seen;
}

// The band of figures along the bottom of the picture, in surface rows.
constexpr int kBandTop = 200 - 13;

// Captures the window until it shows one of the surfaces above the band of
// figures, and the band's letters, white, at the size asked for: whether it
// ever does. The band is drawn before the window is resized, so a frame at
// the old size can show it too.
bool WaitUntilShowingTheFigures(const std::string& display, unsigned long window,
                                const std::vector<IndexedImage>& surfaces, Screenshot& shot,
                                int width, int height) {
  return WaitUntil(
      [&] {
        shot = CaptureWindow(display, window);
        if (shot.width != width || shot.height != height) return false;
        const std::vector<int> seen = SurfaceSeenIn(shot);
        const std::size_t band = static_cast<std::size_t>(kBandTop) * 320;
        const auto ink = std::count(seen.begin() + static_cast<long>(band), seen.end(), 3);
        return ink > 100 &&
               std::any_of(surfaces.begin(), surfaces.end(), [&](const IndexedImage& s) {
                 return std::equal(seen.begin(), seen.begin() + static_cast<long>(band),
                                   s.indices.begin());
               });
      },
      30'000, kCapturePoll);
}

// Full screen with no window manager is the program's own doing: the window
// covers the screen, the whole field in it, scaled and centred, and the
// figures, which the title no longer shows, on a band along its bottom (f
// hides them and shows them again, in full screen or not); F11 again puts the
// window back where it was, at its size, without them.
TEST_F(WindowTest, FullScreenUnderABareXServerShowsTheWholeFieldAndItsFigures) {
  const std::vector<IndexedImage> surfaces = SurfacesAfterTicks("5", 40);
  RunningProgram program(
      ColonyBinary(), {"--display", "window", "-i", "--seed", "5", "--delay", "2000"}, OnDisplay());
  const std::string display = xvfb_.display();
  const unsigned long window = FindWindow(display, "colony .*", 10'000);
  ASSERT_NE(window, 0u);
  Screenshot opened;
  ASSERT_GT(WaitUntilShowingATick(display, window, surfaces, opened), 0);
  const auto place = WindowPosition(display, window);
  PressKey(display, window, "F11");
  Screenshot full;
  EXPECT_TRUE(WaitUntilShowingTheFigures(display, window, surfaces, full, 1280, 1024))
      << "full screen never showed the figures under a tick's surface: " << full.width << " x "
      << full.height;
  EXPECT_EQ(full.width, 1280);
  PressKey(display, window, "f");
  EXPECT_GT(WaitUntilShowingATick(display, window, surfaces, full, 1280, 1024), 0)
      << "full screen never showed a tick's surface whole: " << full.width << " x " << full.height;
  EXPECT_EQ(WaitForPosition(display, window, {0, 0}), std::make_pair(0, 0));
  EXPECT_EQ(LitPixelsBesideThePicture(full), 0) << "centred, the bars black";
  PressKey(display, window, "F11");
  Screenshot back;
  EXPECT_GT(WaitUntilShowingATick(display, window, surfaces, back, opened.width, opened.height), 0);
  EXPECT_EQ(WaitForPosition(display, window, place), place);
  PressKey(display, window, "f");
  EXPECT_TRUE(
      WaitUntilShowingTheFigures(display, window, surfaces, back, opened.width, opened.height));
  PressKey(display, window, "q");
  EXPECT_EQ(program.Wait().exit_status, 0);
}

TEST_F(WindowTest, InteractiveTheCloseButtonEnds) {
  RunningProgram program(ColonyBinary(), {"--display", "window", "-i", "--delay", "0"},
                         OnDisplay());
  const unsigned long window = FindWindow(xvfb_.display(), "colony .*", 10'000);
  ASSERT_NE(window, 0u);
  PressKey(xvfb_.display(), window, "space");
  WaitForTitle(xvfb_.display(), window,
               [](const std::string& t) { return t.find("paused") != std::string::npos; });
  RequestClose(xvfb_.display(), window);
  const Outcome outcome = program.Wait();
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_THAT(outcome.out, testing::MatchesRegex("pocet nakladu: [0-9]+<\r\n"));
}

// Whether the process has OpenGL's library mapped.
bool LoadsOpenGl(int pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find("/libGL") != std::string::npos) return true;
  }
  return false;
}

// A renderer named by SDL_RENDER_DRIVER is kept, and each shows the surface
// alike; none named, where there is no GPU device, OpenGL is not even loaded.
TEST_F(WindowTest, EachRendererShowsTheSurfaceAndWithoutAGpuOpenGlStaysUnloaded) {
  const bool gpu = access("/dev/dri", F_OK) == 0 || access("/dev/nvidia0", F_OK) == 0;
  const std::vector<IndexedImage> surfaces = SurfacesAfterTicks("3", 40);
  const struct {
    const char* driver;
    bool opengl;
  } cases[] = {{"", false}, {"software", false}, {"opengl", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("SDL_RENDER_DRIVER=") + c.driver);
    if (*c.driver == '\0' && gpu) continue;  // the GPU's OpenGL is the one to use there
    RunOptions options = OnDisplay();
    options.env["SDL_RENDER_DRIVER"] = std::nullopt;
    if (*c.driver != '\0') options.env["SDL_RENDER_DRIVER"] = c.driver;
    RunningProgram program(ColonyBinary(),
                           {"--display", "window", "--seed", "3", "--delay", "2000"}, options);
    const unsigned long window = FindWindow(xvfb_.display(), kTitle, 10'000);
    ASSERT_NE(window, 0u) << "no window titled colony";
    Screenshot shot;
    EXPECT_GT(WaitUntilShowingATick(xvfb_.display(), window, surfaces, shot), 0)
        << "the window never showed a tick's surface";
    EXPECT_EQ(LoadsOpenGl(program.pid()), c.opengl);
    PressKey(xvfb_.display(), window, "q");
    const Outcome outcome = program.Wait();
    EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
  }
}

// Under an address-space limit, where OpenGL's drivers could not be loaded,
// the window opens with SDL's software renderer and the run goes on.
TEST_F(WindowTest, UnderAnAddressSpaceLimitTheWindowOpensWithoutOpenGl) {
#ifdef COLONY_SANITIZED
  GTEST_SKIP() << "the sanitizers need far more address space";
#else
  for (const char* limit : {"250000000", "500000000", "1000000000", "2000000000"}) {
    SCOPED_TRACE(limit);
    const Outcome outcome = RunProgram("/usr/bin/prlimit",
                                       {std::string("--as=") + limit, ColonyBinary(), "--display",
                                        "window", "--ticks", "3", "--delay", "0"},
                                       OnDisplay());
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
    EXPECT_THAT(outcome.out, testing::MatchesRegex("pocet nakladu: [0-9]+<\r\n"));
    EXPECT_EQ(outcome.err, "");
  }
#endif
}

// Xlib's own handler would end the program with status 1 and no word of ours.
TEST_F(WindowTest, ADisplayThatGoesAwayEndsTheProgramSayingSo) {
  RunningProgram program(ColonyBinary(), {"--display", "window", "--delay", "10"}, OnDisplay());
  const unsigned long window = FindWindow(xvfb_.display(), kTitle, 10'000);
  ASSERT_NE(window, 0u);
  // Lost while the ticks run, after the surface opened: no failure line.
  ASSERT_TRUE(WaitUntilDrawn(xvfb_.display(), window));
  const std::string display = xvfb_.display();
  xvfb_.Stop();
  const Outcome outcome = program.Wait();
  EXPECT_EQ(outcome.exit_status, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err,
            "colony: the connection to the display (DISPLAY=" + display + ") was lost\n");
}

TEST_F(WindowTest, AutoOpensTheWindowWhereThereIsADisplay) {
  RunningProgram program(ColonyBinary(), {"--delay", "10"}, OnDisplay());
  const unsigned long window = FindWindow(xvfb_.display(), kTitle, 10'000);
  ASSERT_NE(window, 0u);
  PressKey(xvfb_.display(), window, "space");
  EXPECT_EQ(program.Wait().exit_status, 0);
}

}  // namespace
