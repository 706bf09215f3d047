// The terminal view in a real pseudo-terminal: what a person sees and does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include "support/pty.h"
#include "support/screen.h"

namespace {

using namespace testing_support;

constexpr char kEnterScreen[] = "\x1b[?1049h";  // xterm's smcup
constexpr char kLeaveScreen[] = "\x1b[?1049l";  // xterm's rmcup
constexpr char kReport[] = "pocet nakladu: [0-9]+<\r+\n";

std::map<std::string, std::optional<std::string>> TerminalEnv(const char* term = "xterm-256color") {
  return {{"TERM", term},
          {"LANG", "C.UTF-8"},
          {"DISPLAY", std::nullopt},
          {"WAYLAND_DISPLAY", std::nullopt}};
}

// The text written after the normal screen came back, without the control
// sequences that restore the terminal's modes.
std::string AfterLeavingTheScreen(const std::string& output) {
  const auto at = output.rfind(kLeaveScreen);
  if (at == std::string::npos) return "";
  std::string text;
  for (std::size_t i = at + sizeof kLeaveScreen - 1; i < output.size(); ++i) {
    if (output[i] != '\x1b') {
      if (!(text.empty() && output[i] == '\r')) text += output[i];
      continue;
    }
    if (i + 1 < output.size() && output[i + 1] == '[') {
      i += 2;
      while (i < output.size() && !(output[i] >= '@' && output[i] <= '~')) ++i;
    } else {
      ++i;  // a two-byte sequence such as ESC >
    }
  }
  return text;
}

// Each mode the view turns on is off again after the last time it was turned on.
void ExpectModesUndone(const std::string& output) {
  const struct {
    const char* on;
    const char* off;
    const char* what;
  } modes[] = {
      {"\x1b[?1049h", "\x1b[?1049l", "the alternate screen"},
      {"\x1b[?1h\x1b=", "\x1b[?1l\x1b>", "cursor-key and keypad modes"},
      {"\x1b[?25l", "\x1b[?25h", "the hidden cursor"},
  };
  for (const auto& mode : modes) {
    const auto on = output.rfind(mode.on);
    if (on == std::string::npos) continue;
    EXPECT_NE(output.find(mode.off, on), std::string::npos) << mode.what << " left on";
  }
}

Screen ScreenOf(const std::string& output, int columns, int rows) {
  Screen screen(columns, rows);
  screen.Feed(output);
  return screen;
}

class TerminalTest : public testing::Test {
 protected:
  void Start(const std::vector<std::string>& args, int columns = 100, int rows = 40,
             const char* term = "xterm-256color") {
    pty_ = std::make_unique<PtySession>(columns, rows);
    before_ = pty_->Stty();
    std::vector<std::string> all = {"--display", "terminal"};
    all.insert(all.end(), args.begin(), args.end());
    pty_->Start(ColonyBinary(), all, TerminalEnv(term));
  }

  // The invisible surface shows nothing; its raw keyboard is the sign it runs.
  bool WaitForRawMode() {
    for (int i = 0; i < 1000; ++i) {
      const std::string modes = pty_->Stty();
      if (modes.find("-icanon") != std::string::npos && modes.find("-echo ") != std::string::npos)
        return true;
      pty_->Read(20);
    }
    return false;
  }

  void ExpectTerminalRestored() {
    EXPECT_EQ(pty_->Stty(), before_);
    EXPECT_EQ(pty_->UnreadInput(), 0) << "typed keys would reach the shell";
  }

  std::unique_ptr<PtySession> pty_;
  std::string before_;
};

TEST_F(TerminalTest, TheFieldIsDrawnInColourAndAKeyEndsTheRun) {
  Start({"--seed", "2", "--delay", "10"});
  ASSERT_TRUE(pty_->ReadUntil(kEnterScreen)) << "the picture has a screen of its own";
  pty_->Read(300);
  const std::string drawn = pty_->output();
  EXPECT_NE(drawn.find("38;5;87m"), std::string::npos) << "loads in light cyan";
  EXPECT_NE(drawn.find("38;5;207m"), std::string::npos) << "carriers in light magenta";
  EXPECT_NE(drawn.find("\xe2\xa0"), std::string::npos) << "braille dots";
  pty_->Type("x");
  const Outcome outcome = pty_->Wait();
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_THAT(AfterLeavingTheScreen(outcome.out), testing::MatchesRegex(kReport));
  ExpectModesUndone(outcome.out);
  ExpectTerminalRestored();
}

TEST_F(TerminalTest, CtrlCIsAnOrdinaryKeyAndLeftoverKeysAreDropped) {
  Start({"--delay", "10"});
  ASSERT_TRUE(pty_->ReadUntil(kEnterScreen));
  pty_->Type("\x03more keys");
  const Outcome outcome = pty_->Wait();
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_THAT(AfterLeavingTheScreen(outcome.out), testing::MatchesRegex(kReport));
  ExpectTerminalRestored();
}

TEST_F(TerminalTest, SigintIsTheBreakWrittenOnTheRestoredScreen) {
  Start({"--delay", "10"});
  ASSERT_TRUE(pty_->ReadUntil(kEnterScreen));
  pty_->Signal(SIGINT);
  const Outcome outcome = pty_->Wait();
  EXPECT_EQ(outcome.exit_status, 255);
  EXPECT_THAT(AfterLeavingTheScreen(outcome.out), testing::MatchesRegex("\\^C\r+\n"));
  ExpectTerminalRestored();
}

TEST_F(TerminalTest, EndingSignalsLeaveTheTerminalSane) {
  for (int signal_number : {SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(signal_number);
    Start({"--delay", "10"});
    ASSERT_TRUE(pty_->ReadUntil(kEnterScreen));
    pty_->Signal(signal_number);
    const Outcome outcome = pty_->Wait();
    EXPECT_EQ(outcome.signal, signal_number);
    EXPECT_NE(outcome.out.rfind(kLeaveScreen), std::string::npos);
    ExpectModesUndone(outcome.out);
    ExpectTerminalRestored();
  }
}

TEST_F(TerminalTest, ASmallTerminalAndAResizeWhileRunning) {
  Start({"--delay", "10"}, 80, 24);
  ASSERT_TRUE(pty_->ReadUntil(kEnterScreen));
  pty_->Read(300);
  // 80 x 24 holds 64 x 24 cells of 4:3 picture, centred: nothing is drawn
  // beside it or past the last row, and nothing scrolls.
  const Screen screen = ScreenOf(pty_->output(), 80, 24);
  EXPECT_EQ(screen.out_of_bounds(), 0);
  EXPECT_EQ(screen.scrolled(), 0);
  int lit = 0;
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 80; ++x) {
      if (!screen.Lit(x, y)) continue;
      ++lit;
      EXPECT_TRUE(x >= 8 && x < 72) << "drawn at column " << x << " of row " << y;
    }
  }
  EXPECT_GT(lit, 0);
  pty_->Resize(120, 40);
  ASSERT_TRUE(pty_->ReadUntil(kEnterScreen));
  pty_->Resize(80, 24);
  ASSERT_TRUE(pty_->ReadUntil(kEnterScreen));
  pty_->Type("q");
  const Outcome outcome = pty_->Wait();
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_THAT(AfterLeavingTheScreen(outcome.out), testing::MatchesRegex(kReport));
  ExpectTerminalRestored();
}

TEST_F(TerminalTest, TerminalsThatCannotBeDrawnOnCannotBeOpened) {
  const struct {
    const char* term;
    const char* display;
    const char* cause;
  } cases[] = {
      {"no-such-terminal", "terminal", "the terminal type 'no-such-terminal' is unknown"},
      {"dumb", "terminal",
       "the terminal type 'dumb' cannot be drawn on: it cannot move the cursor"},
      {"dumb", "auto",
       "no display reachable \\(neither DISPLAY nor WAYLAND_DISPLAY is set\\); the terminal type "
       "'dumb' cannot be drawn on: it cannot move the cursor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.term) + " " + c.display);
    pty_ = std::make_unique<PtySession>(80, 24);
    before_ = pty_->Stty();
    pty_->Start(ColonyBinary(), {"--display", c.display, "--ticks", "3"}, TerminalEnv(c.term));
    const Outcome outcome = pty_->Wait();
    EXPECT_EQ(outcome.exit_status, 1);
    // Standard error is the terminal too: the cause, then the failure line.
    EXPECT_THAT(outcome.out, testing::MatchesRegex(
                                 std::string("colony: no surface could be opened: ") + c.cause +
                                 "\r+\nBGI Error: Graphics not initialized "
                                 "\\(use InitGraph\\)\r+\n"));
    ExpectTerminalRestored();
  }
}

TEST_F(TerminalTest, OutsideUtf8TheFieldIsAsciiInColour) {
  pty_ = std::make_unique<PtySession>(100, 40);
  before_ = pty_->Stty();
  auto env = TerminalEnv();
  env["LANG"] = std::nullopt;
  env["LC_ALL"] = "C";
  pty_->Start(ColonyBinary(), {"--display", "terminal", "--seed", "2", "--delay", "10"}, env);
  ASSERT_TRUE(pty_->ReadUntil(kEnterScreen));
  pty_->Read(300);
  const std::string drawn = pty_->output();
  EXPECT_EQ(std::count_if(drawn.begin(), drawn.end(), [](char c) { return c & 0x80; }), 0)
      << "nothing but ASCII";
  EXPECT_NE(drawn.find("38;5;87m"), std::string::npos) << "loads in light cyan";
  const Screen screen = ScreenOf(drawn, 100, 40);
  std::string seen;
  for (int y = 0; y < 40; ++y) {
    for (char c : screen.Row(y)) {
      if (seen.find(c) == std::string::npos) seen += c;
    }
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, " *@") << "ground, loads and carriers";
  pty_->Type("x");
  const Outcome outcome = pty_->Wait();
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_THAT(AfterLeavingTheScreen(outcome.out), testing::MatchesRegex(kReport));
  ExpectTerminalRestored();
}

// Without an alternate screen the report is written where the field was.
TEST_F(TerminalTest, WithoutAnAlternateScreenTheFieldIsClearedBeforeTheReport) {
  Start({"--seed", "4", "--delay", "10"}, 80, 24, "linux");
  ASSERT_TRUE(pty_->ReadUntil("\x1b[H\x1b[J")) << "the screen is cleared for the field";
  pty_->Read(300);
  pty_->Type("x");
  const Outcome outcome = pty_->Wait();
  EXPECT_EQ(outcome.exit_status, 0);
  const Screen screen = ScreenOf(outcome.out, 80, 24);
  std::string text;
  for (int y = 0; y < 24; ++y) {
    const std::string row = screen.Row(y);
    if (row.find_first_not_of(' ') != std::string::npos) text += row + "|";
  }
  EXPECT_THAT(text, testing::MatchesRegex("pocet nakladu: [0-9]+< *\\|"));
  ExpectTerminalRestored();
}

// After a stop and continue the shell may have put the terminal back in
// cooked mode; the program takes it again and draws the whole field anew.
TEST_F(TerminalTest, AfterAStopAndContinueTheTerminalIsRawAgainAndRedrawn) {
  for (int stop : {SIGSTOP, SIGTSTP}) {
    SCOPED_TRACE(stop);
    Start({"--delay", "10"});
    ASSERT_TRUE(pty_->ReadUntil(kEnterScreen));
    ASSERT_TRUE(WaitForRawMode());
    pty_->Signal(stop);
    pty_->Read(100);
    pty_->SetStty("sane");
    const std::size_t mark = pty_->output().size();
    pty_->Signal(SIGCONT);
    ASSERT_TRUE(WaitForRawMode()) << "still cooked";
    for (int i = 0; i < 1000 && pty_->output().find("\x1b[H\x1b[2J", mark) == std::string::npos;
         ++i)
      pty_->Read(20);
    EXPECT_NE(pty_->output().find("\x1b[H\x1b[2J", mark), std::string::npos)
        << "the field is drawn anew";
    pty_->Type("x");
    const Outcome outcome = pty_->Wait();
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_THAT(AfterLeavingTheScreen(outcome.out), testing::MatchesRegex(kReport));
    ExpectTerminalRestored();
  }
}

TEST_F(TerminalTest, OnTheInvisibleSurfaceAStopAndContinueLeavesTheKeysRaw) {
  pty_ = std::make_unique<PtySession>(80, 24);
  before_ = pty_->Stty();
  pty_->Start(ColonyBinary(), {"--display", "none", "--delay", "10"}, TerminalEnv());
  ASSERT_TRUE(WaitForRawMode());
  pty_->Signal(SIGSTOP);
  pty_->Read(100);
  pty_->SetStty("sane");
  pty_->Signal(SIGCONT);
  ASSERT_TRUE(WaitForRawMode()) << "still cooked";
  pty_->Type("k");
  const Outcome outcome = pty_->Wait();
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_THAT(outcome.out, testing::MatchesRegex(kReport));
  ExpectTerminalRestored();
}

// The terminal goes away, and no SIGHUP reaches the program to say so.
TEST_F(TerminalTest, ATerminalThatIsGoneEndsTheProgram) {
  for (const char* display : {"terminal", "none"}) {
    SCOPED_TRACE(display);
    pty_ = std::make_unique<PtySession>(80, 24);
    pty_->IgnoreHangUp();
    pty_->Start(ColonyBinary(), {"--display", display, "--delay", "10"}, TerminalEnv());
    ASSERT_TRUE(WaitForRawMode());
    pty_->CloseMaster();
    const Outcome outcome = pty_->Wait();
    EXPECT_EQ(outcome.exit_status, 74) << "signal " << outcome.signal;
  }
}

TEST_F(TerminalTest, AutoOpensTheTerminalWhenThereIsNoDisplay) {
  pty_ = std::make_unique<PtySession>(100, 40);
  before_ = pty_->Stty();
  pty_->Start(ColonyBinary(), {"--ticks", "20", "--delay", "0"}, TerminalEnv());
  const Outcome outcome = pty_->Wait();
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_THAT(AfterLeavingTheScreen(outcome.out), testing::MatchesRegex(kReport));
  ExpectTerminalRestored();
}

TEST_F(TerminalTest, NoMemoryForACarrierStillRestoresTheTerminal) {
#ifdef COLONY_SANITIZED
  GTEST_SKIP() << "the sanitizers own operator new";
#else
  pty_ = std::make_unique<PtySession>(100, 40);
  before_ = pty_->Stty();
  auto env = TerminalEnv();
  env["LD_PRELOAD"] = NO_MEMORY_PRELOAD;
  pty_->Start(ColonyBinary(), {"--display", "terminal", "--ticks", "5"}, env);
  const Outcome outcome = pty_->Wait();
  EXPECT_EQ(outcome.exit_status, 203);
  EXPECT_THAT(AfterLeavingTheScreen(outcome.out),
              testing::MatchesRegex("Runtime error 203 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r+\n"));
  ExpectTerminalRestored();
#endif
}

// A snapshot past a file-size limit fails after the report, on a terminal
// given back whole, and the old snapshot stays as it was.
TEST_F(TerminalTest, ASnapshotPastAFileSizeLimitFailsOnARestoredTerminal) {
  const std::string path = testing::TempDir() + "colony-terminal-fsize.png";
  ASSERT_EQ(RunProgram(ColonyBinary(),
                       {"--display", "none", "--ticks", "5", "--delay", "0", "--snapshot", path})
                .exit_status,
            0);
  const std::string good = ReadFile(path);
  pty_ = std::make_unique<PtySession>(100, 40);
  before_ = pty_->Stty();
  pty_->Start("/usr/bin/prlimit",
              {"--fsize=100", ColonyBinary(), "--display", "terminal", "--ticks", "5", "--delay",
               "0", "--snapshot", path},
              TerminalEnv());
  const Outcome outcome = pty_->Wait();
  EXPECT_EQ(outcome.exit_status, 73);
  EXPECT_THAT(AfterLeavingTheScreen(outcome.out),
              testing::MatchesRegex(std::string(kReport) + "colony: cannot write snapshot " + path +
                                    ": File too large\r+\n"));
  ExpectModesUndone(outcome.out);
  ExpectTerminalRestored();
  EXPECT_EQ(ReadFile(path), good);
}

// The invisible surface reads its keys from the terminal it was started on.
TEST_F(TerminalTest, OnTheInvisibleSurfaceAKeyCountsWithoutEnterAndUnechoed) {
  pty_ = std::make_unique<PtySession>(80, 24);
  before_ = pty_->Stty();
  pty_->Start(ColonyBinary(), {"--display", "none", "--delay", "10"}, TerminalEnv());
  ASSERT_TRUE(WaitForRawMode());
  pty_->Type("k");
  const Outcome outcome = pty_->Wait();
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_THAT(outcome.out, testing::MatchesRegex(kReport)) << "nothing echoed, nothing else";
  ExpectTerminalRestored();

  pty_ = std::make_unique<PtySession>(80, 24);
  pty_->Start(ColonyBinary(), {"--display", "none", "--delay", "10"}, TerminalEnv());
  ASSERT_TRUE(WaitForRawMode());
  pty_->Signal(SIGTERM);
  EXPECT_EQ(pty_->Wait().signal, SIGTERM);
  ExpectTerminalRestored();
}

}  // namespace
