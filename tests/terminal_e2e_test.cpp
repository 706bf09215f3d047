// The terminal view in a real pseudo-terminal: what a person sees and does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/pty.h"
#include "support/screen.h"
#include "support/test_folder.h"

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

bool Holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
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
             const char* term = "xterm-256color", const std::string& cwd = "") {
    pty_ = std::make_unique<PtySession>(columns, rows);
    before_ = pty_->Stty();
    std::vector<std::string> all = {"--display", "terminal"};
    all.insert(all.end(), args.begin(), args.end());
    pty_->Start(ColonyBinary(), all, TerminalEnv(term), cwd);
  }

  // Reads until the file exists; false on time-out.
  bool ReadUntilFile(const std::string& path) {
    struct stat status {};
    for (int i = 0; i < 1000; ++i) {
      if (stat(path.c_str(), &status) == 0) return true;
      pty_->Read(20);
    }
    return false;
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

  // Reads until the picture on a terminal of columns x rows has a lit cell.
  bool ReadUntilLit(int columns, int rows) {
    return pty_->ReadUntilOutput([&](const std::string& drawn) {
      const Screen screen = ScreenOf(drawn, columns, rows);
      for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
          if (screen.Lit(x, y)) return true;
        }
      }
      return false;
    });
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
  pty_->ReadUntilOutput([](const std::string& drawn) {
    return Holds(drawn, "38;5;87m") && Holds(drawn, "38;5;207m") && Holds(drawn, "\xe2\xa0");
  });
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

// Ctrl-Z is a key like any other without --interactive, as it was on the PC.
TEST_F(TerminalTest, WithoutInteractiveCtrlZIsAnOrdinaryKey) {
  Start({"--delay", "10"});
  ASSERT_TRUE(pty_->ReadUntil(kEnterScreen));
  pty_->Type("\x1a");
  const Outcome outcome = pty_->Wait();
  EXPECT_EQ(outcome.exit_status, 0) << "signal " << outcome.signal;
  EXPECT_THAT(AfterLeavingTheScreen(outcome.out), testing::MatchesRegex(kReport));
  ExpectTerminalRestored();
}

// Interactive, the terminal's suspend key suspends the program as in any
// terminal program: run from a shell with job control, as a user runs it,
// Ctrl-Z gives the terminal back to the shell, and fg takes it again and
// draws the field anew.
TEST_F(TerminalTest, InteractiveCtrlZSuspendsTheProgramAndFgResumesIt) {
  std::string home = testing::TempDir() + "colony-suspend-XXXXXX";
  ASSERT_NE(mkdtemp(home.data()), nullptr);
  pty_ = std::make_unique<PtySession>(100, 40);
  auto env = TerminalEnv();
  env["HOME"] = home;
  env["HISTFILE"] = "";  // no history written anywhere
  env["PS1"] = "shell> ";
  pty_->Start("/bin/bash", {"--norc", "--noprofile", "--noediting", "-i"}, env, home);
  ASSERT_TRUE(pty_->ReadUntil("shell> "));
  pty_->Type(ColonyBinary() + " --display terminal -i --delay 10\r");
  const auto read_after = [&](std::size_t mark, const std::string& text) {
    for (int i = 0; i < 1000; ++i) {
      if (pty_->output().find(text, mark) != std::string::npos) return true;
      pty_->Read(20);
    }
    return false;
  };
  ASSERT_TRUE(pty_->ReadUntil(kEnterScreen));
  ASSERT_TRUE(pty_->ReadUntil(" heaps")) << "the figures are shown";
  std::size_t mark = pty_->output().size();
  pty_->Type("\x1a");
  ASSERT_TRUE(read_after(mark, "Stopped")) << "the shell has its job stopped";
  EXPECT_NE(pty_->output().find(kLeaveScreen, mark), std::string::npos) << "the screen given back";
  ASSERT_TRUE(read_after(mark, "shell> "));
  mark = pty_->output().size();
  pty_->Type("fg\r");
  ASSERT_TRUE(read_after(mark, kEnterScreen)) << "the terminal taken again";
  ASSERT_TRUE(read_after(mark, " heaps")) << "the field and figures drawn anew";
  ASSERT_TRUE(WaitForRawMode());
  pty_->Type("q");
  ASSERT_TRUE(read_after(mark, "shell> "));
  EXPECT_THAT(AfterLeavingTheScreen(pty_->output()), testing::StartsWith("pocet nakladu: "));
  pty_->Type("echo \"status $?\"\r");
  EXPECT_TRUE(read_after(mark, "status 0"));
  pty_->Type("exit\r");
  EXPECT_EQ(pty_->Wait().exit_status, 0);
  std::filesystem::remove_all(home);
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
  for (int signal_number : {SIGTERM, SIGHUP, SIGQUIT, SIGUSR1}) {
    SCOPED_TRACE(signal_number);
    Start({"--delay", "10"});
    ASSERT_TRUE(pty_->ReadUntil(kEnterScreen));
    pty_->Signal(signal_number);
    const Outcome outcome = pty_->Wait();
    if (signal_number == SIGHUP) {
      EXPECT_EQ(outcome.exit_status, 74) << "a hang-up is a lost terminal";
    } else {
      EXPECT_EQ(outcome.signal, signal_number);
    }
    EXPECT_NE(outcome.out.rfind(kLeaveScreen), std::string::npos);
    ExpectModesUndone(outcome.out);
    ExpectTerminalRestored();
  }
}

TEST_F(TerminalTest, ASmallTerminalAndAResizeWhileRunning) {
  Start({"--delay", "10"}, 80, 24);
  ASSERT_TRUE(pty_->ReadUntil(kEnterScreen));
  ASSERT_TRUE(ReadUntilLit(80, 24));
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
      {"no-such-terminal", "terminal",
       "the terminal type 'no-such-terminal' is unknown; --display none runs it unseen, with only "
       "its report on standard output"},
      {"dumb", "terminal",
       "the terminal type 'dumb' cannot be drawn on: it cannot move the cursor; --display none "
       "runs it unseen, with only its report on standard output"},
      {"dumb", "auto",
       "no display reachable \\(neither DISPLAY nor WAYLAND_DISPLAY is set\\); the terminal type "
       "'dumb' cannot be drawn on: it cannot move the cursor; without a display, --display "
       "terminal draws the run in a terminal and --display none runs it unseen"},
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
  // Ground, loads and carriers, each drawn at least once.
  pty_->ReadUntilOutput([](const std::string& drawn) {
    const Screen screen = ScreenOf(drawn, 100, 40);
    bool load = false, carrier = false;
    for (int y = 0; y < 40; ++y) {
      const std::string row = screen.Row(y);
      load = load || Holds(row, "*");
      carrier = carrier || Holds(row, "@");
    }
    return load && carrier && Holds(drawn, "38;5;87m");
  });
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
  ASSERT_TRUE(ReadUntilLit(80, 24)) << "the field is drawn";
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
// Stopped by SIGSTOP: the program runs in a session of its own, with no
// shell to continue it, and there the kernel drops a SIGTSTP, so the program
// would run on while the test changed its terminal.
TEST_F(TerminalTest, AfterAStopAndContinueTheTerminalIsRawAgainAndRedrawn) {
  Start({"--delay", "10"});
  ASSERT_TRUE(pty_->ReadUntil(kEnterScreen));
  ASSERT_TRUE(WaitForRawMode());
  pty_->Signal(SIGSTOP);
  ASSERT_TRUE(pty_->ReadUntilStopped());
  pty_->SetStty("sane");
  const std::size_t mark = pty_->output().size();
  pty_->Signal(SIGCONT);
  ASSERT_TRUE(WaitForRawMode()) << "still cooked";
  EXPECT_TRUE(pty_->ReadUntilOutput([mark](const std::string& drawn) {
    return drawn.find("\x1b[H\x1b[2J", mark) != std::string::npos;
  })) << "the field is drawn anew";
  pty_->Type("x");
  const Outcome outcome = pty_->Wait();
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_THAT(AfterLeavingTheScreen(outcome.out), testing::MatchesRegex(kReport));
  ExpectTerminalRestored();
}

TEST_F(TerminalTest, OnTheInvisibleSurfaceAStopAndContinueLeavesTheKeysRaw) {
  pty_ = std::make_unique<PtySession>(80, 24);
  before_ = pty_->Stty();
  pty_->Start(ColonyBinary(), {"--display", "none", "--delay", "10"}, TerminalEnv());
  ASSERT_TRUE(WaitForRawMode());
  pty_->Signal(SIGSTOP);
  ASSERT_TRUE(pty_->ReadUntilStopped());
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

// Closed the usual way, the terminal hangs up: the run ends as when it is
// found gone, and the stats seen so far are written whole.
TEST_F(TerminalTest, ATerminalThatHangsUpEndsTheRunAsOneThatIsGone) {
  for (const char* display : {"terminal", "none"}) {
    SCOPED_TRACE(display);
    std::string folder = testing_support::TestFolder() + "colony-hang-up-XXXXXX";
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string stats = folder + "/run.csv";
    pty_ = std::make_unique<PtySession>(80, 24);
    pty_->Start(ColonyBinary(),
                {"--display", display, "--delay", "10", "--stats", stats, "--stats-every", "1"},
                TerminalEnv());
    ASSERT_TRUE(WaitForRawMode());
    pty_->CloseMaster();
    const Outcome outcome = pty_->Wait();
    EXPECT_EQ(outcome.exit_status, 74) << "signal " << outcome.signal;
    const std::string csv = ReadFile(stats);
    EXPECT_EQ(csv.rfind("seed,", 0), 0u);
    EXPECT_EQ(csv.substr(csv.size() - 2), "\r\n") << "whole";
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    EXPECT_THAT(names, testing::ElementsAre("run.csv")) << "a temporary left";
    std::filesystem::remove_all(folder);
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

TEST_F(TerminalTest, FlatOutTheFieldKeepsBeingDrawnAndAKeyEndsItAtOnce) {
  Start({"--delay", "0"}, 160, 60);
  ASSERT_TRUE(pty_->ReadUntil(kEnterScreen));
  // Frames keep coming: more braille after the first screenful.
  ASSERT_TRUE(pty_->ReadUntil("\xe2\xa0"));
  const std::size_t first = pty_->output().size();
  ASSERT_TRUE(pty_->ReadUntilOutput(
      [&](const std::string& output) { return output.size() > first + 20'000; }, 60'000))
      << "no frames after the first";
  pty_->Type("x");
  const Outcome outcome = pty_->Wait();
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_THAT(AfterLeavingTheScreen(outcome.out), testing::MatchesRegex(kReport));
  ExpectTerminalRestored();
}

TEST_F(TerminalTest, FlatOutTheReportAndSnapshotAreThoseOfTheInvisibleSurface) {
  const std::string terminal_png = testing_support::TestFolder() + "colony-terminal-flat.png";
  const std::string none_png = testing_support::TestFolder() + "colony-none-flat.png";
  const std::vector<std::string> run = {"--delay", "0", "--ticks", "300000", "--seed", "6"};
  std::vector<std::string> args = run;
  args.insert(args.end(), {"--snapshot", terminal_png});
  Start(args, 160, 60);
  const Outcome shown = pty_->Wait(120'000);
  ASSERT_EQ(shown.exit_status, 0);

  args = {"--display", "none"};
  args.insert(args.end(), run.begin(), run.end());
  args.insert(args.end(), {"--snapshot", none_png});
  RunOptions headless;
  headless.env["DISPLAY"] = std::nullopt;
  const Outcome none = RunProgram(ColonyBinary(), args, headless);
  ASSERT_EQ(none.exit_status, 0);
  // The terminal's own line discipline adds a carriage return before each line feed.
  std::string report = AfterLeavingTheScreen(shown.out);
  const auto added = report.find("\r\r\n");
  if (added != std::string::npos) report.erase(added, 1);
  EXPECT_EQ(report, none.out);
  EXPECT_EQ(ReadFile(terminal_png), ReadFile(none_png));
  EXPECT_FALSE(ReadFile(none_png).empty());
}

// Pause, step, snapshot and quit, in a directory of the test's own. The
// snapshots are named by their tick, so two taken while paused show the
// ticks stopped, and one after a step shows one tick more.
TEST_F(TerminalTest, InteractivePauseStepSnapshotAndQuit) {
  std::string dir_template = testing_support::TestFolder() + "colony-interactive-XXXXXX";
  const std::string dir = mkdtemp(dir_template.data());
  Start({"-i", "--rate", "2000", "--seed", "3"}, 100, 40, "xterm-256color", dir);
  ASSERT_TRUE(pty_->ReadUntil(kEnterScreen));
  ASSERT_TRUE(pty_->ReadUntil(" loads")) << "the figures on the bottom row";
  pty_->Type(" ");
  ASSERT_TRUE(pty_->ReadUntil("paused"));
  pty_->Type("s");
  ASSERT_TRUE(pty_->ReadUntil("wrote colony-3-"));
  const std::string listing = CommandOutput("ls " + dir);
  ASSERT_THAT(listing, testing::MatchesRegex("colony-3-[0-9]+\\.png\n")) << listing;
  const std::uint64_t tick = std::stoull(listing.substr(9));
  // Taken again while paused: the same tick, so still one file.
  pty_->Type("s");
  const std::string stepped = dir + "/colony-3-" + std::to_string(tick + 1) + ".png";
  pty_->Type(".");
  pty_->Type("s");
  ASSERT_TRUE(ReadUntilFile(stepped)) << "one tick after " << tick;
  EXPECT_EQ(CommandOutput("ls " + dir + " | wc -l"), "2\n");
  pty_->Type("q");
  const Outcome outcome = pty_->Wait();
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_THAT(AfterLeavingTheScreen(outcome.out), testing::MatchesRegex(kReport));
  ExpectTerminalRestored();
  const auto picture = ReadFile(stepped);
  EXPECT_EQ(picture.substr(1, 3), "PNG");
  CommandOutput("rm -r " + dir);
}

// A run from the source tree (make run) leaves git status as it was: the s
// key's pictures are among what the tree ignores.
TEST_F(TerminalTest, InteractiveSnapshotsLeaveTheSourceTreeClean) {
  std::string dir_template = testing_support::TestFolder() + "colony-tree-XXXXXX";
  const std::string dir = mkdtemp(dir_template.data());
  std::filesystem::copy_file(SOURCE_GITIGNORE, dir + "/.gitignore");
  CommandOutput("git -C '" + dir + "' init -q");
  const std::string status = "git -C '" + dir + "' status --porcelain --untracked-files=all";
  const std::string before = CommandOutput(status);
  ASSERT_EQ(before, "?? .gitignore\n");
  Start({"-i", "--rate", "2000", "--seed", "6"}, 100, 40, "xterm-256color", dir);
  ASSERT_TRUE(pty_->ReadUntil(" loads"));
  pty_->Type("s");
  ASSERT_TRUE(pty_->ReadUntil("wrote colony-6-"));
  pty_->Type("q");
  EXPECT_EQ(pty_->Wait().exit_status, 0);
  EXPECT_THAT(CommandOutput("ls " + dir), testing::MatchesRegex("colony-6-[0-9]+\\.png\n"));
  EXPECT_EQ(CommandOutput(status), before);
  CommandOutput("rm -r " + dir);
}

// The field is scaled to leave the bottom row to the figures, also where it
// would fill every row: 80 x 24, the commonest terminal, and 160 x 60, where
// it is drawn whole. Where the row has room, it ends saying how to end and
// how to see the keys: running in 80 columns, paused only in 160.
TEST_F(TerminalTest, InteractiveTheFiguresAlwaysHaveTheBottomRow) {
  const struct {
    int columns, rows;
    const char* paused_hint;
  } cases[] = {{80, 24, ""}, {160, 60, " · q ends, \\? or h shows the keys"}};
  for (const auto& [columns, rows, paused_hint] : cases) {
    SCOPED_TRACE(std::to_string(columns) + " x " + std::to_string(rows));
    Start({"-i", "--seed", "4", "--rate", "1000"}, columns, rows);
    ASSERT_TRUE(pty_->ReadUntil(kEnterScreen));
    ASSERT_TRUE(pty_->ReadUntil(" heaps"));
    const auto running_figures = testing::MatchesRegex(
        "tick [0-9,]+ · [0-9,]+/s · [0-9]+/[0-9]+ loads · [0-9]+ heaps? · q ends, \\? (or h shows "
        "the )?keys *");
    EXPECT_TRUE(pty_->ReadUntilOutput([&](const std::string& output) {
      return testing::Matches(running_figures)(ScreenOf(output, columns, rows).Row(rows - 1));
    })) << ScreenOf(pty_->output(), columns, rows).Row(rows - 1);
    pty_->Type(" ");
    // The whole line, which may reach us in pieces.
    const auto paused_figures = testing::MatchesRegex(
        std::string("tick [0-9,]+ · paused, resumes at 1,000/s · [0-9]+/[0-9]+ loads · [0-9]+ "
                    "heaps?") +
        paused_hint + " *");
    EXPECT_TRUE(pty_->ReadUntilOutput([&](const std::string& output) {
      return testing::Matches(paused_figures)(ScreenOf(output, columns, rows).Row(rows - 1));
    })) << ScreenOf(pty_->output(), columns, rows).Row(rows - 1);
    const Screen screen = ScreenOf(pty_->output(), columns, rows);
    int lit_rows = 0;
    for (int y = 0; y < rows - 1; ++y) {
      for (int x = 0; x < columns; ++x) {
        if (screen.Lit(x, y)) {
          ++lit_rows;
          break;
        }
      }
    }
    EXPECT_GE(lit_rows, rows / 2) << "the field above the figures";
    pty_->Type("q");
    EXPECT_EQ(pty_->Wait().exit_status, 0);
  }
}

// The bottom row at 80 and at 40 columns: a snapshot's message takes its
// turn first, and what does not fit goes whole, least needed first, never
// cut inside a word: each part of the row is a whole figure.
TEST_F(TerminalTest, InteractiveTheBottomRowDropsWholeFiguresToFitAMessage) {
  const std::string part =
      "(wrote colony-4-[0-9]+\\.png|tick [0-9,]+|[0-9,]+/s|paused, resumes at 1,000/s|"
      "[0-9]+/[0-9]+ loads|[0-9]+ heaps?|q ends, \\? (or h shows the )?keys)";
  const auto whole_parts = testing::MatchesRegex(part + "( · " + part + ")* *");
  for (const auto& [columns, rows] : {std::pair{80, 24}, std::pair{40, 12}}) {
    SCOPED_TRACE(std::to_string(columns) + " x " + std::to_string(rows));
    std::string dir_template = testing_support::TestFolder() + "colony-terminal-row-XXXXXX";
    const std::string dir = mkdtemp(dir_template.data());
    Start({"-i", "--seed", "4", "--rate", "1000"}, columns, rows, "xterm-256color", dir);
    ASSERT_TRUE(pty_->ReadUntil(" heaps"));
    pty_->Type("s");
    // The whole row, which may reach us in pieces.
    std::string row;
    EXPECT_TRUE(pty_->ReadUntilOutput([&](const std::string& output) {
      row = ScreenOf(output, columns, rows).Row(rows - 1);
      return row.rfind("wrote colony-4-", 0) == 0 && row.find(" · tick ") != std::string::npos &&
             testing::Matches(whole_parts)(row);
    })) << row;
    pty_->Type("q");
    EXPECT_EQ(pty_->Wait().exit_status, 0);
    CommandOutput("rm -r " + dir);
  }
}

// Seed 11, one carrier among 3001 loads, repeats from tick 646 on
// (frozen_test.cpp): the figures say so once it is found, and go on.
TEST_F(TerminalTest, InteractiveTheFiguresSayWhenTheRunIsFrozen) {
  constexpr int kColumns = 160, kRows = 60;
  Start({"-i", "--seed", "11", "--carriers", "1", "--loads", "3000", "--rate", "20000"}, kColumns,
        kRows);
  ASSERT_TRUE(pty_->ReadUntil(kEnterScreen));
  const auto frozen_figures = testing::MatchesRegex(
      "tick [0-9,]+ · [0-9,]+/s · [0-9,]+/[0-9,]+ loads · [0-9,]+ heaps? · frozen since tick 646"
      "( · q ends, \\? or h shows the keys)? *");
  EXPECT_TRUE(pty_->ReadUntilOutput([&](const std::string& output) {
    return testing::Matches(frozen_figures)(ScreenOf(output, kColumns, kRows).Row(kRows - 1));
  })) << ScreenOf(pty_->output(), kColumns, kRows).Row(kRows - 1);
  pty_->Type("q");
  EXPECT_EQ(pty_->Wait().exit_status, 0);
}

// The lines of the keys' box, as a user reads them.
constexpr std::array<const char*, 8> kKeyLines = {
    "space       pause / resume", ". or Right  one tick, paused", "+ or Up     faster",
    "- or Down   slower",         "s           snapshot",         "q or Esc    end",
    "? or h      these keys",     "the next key hides them"};

// Paused, ? and h show the keys in a box at the centre; the next key, one
// that does nothing, takes them away and leaves the field exactly as it was.
TEST_F(TerminalTest, InteractiveQuestionMarkShowsTheKeysUntilTheNextKey) {
  std::string dir_template = testing_support::TestFolder() + "colony-terminal-keys-XXXXXX";
  const std::string dir = mkdtemp(dir_template.data());
  constexpr int kColumns = 80, kRows = 24;
  Start({"-i", "--seed", "4", "--rate", "1000"}, kColumns, kRows, "xterm-256color", dir);
  ASSERT_TRUE(pty_->ReadUntil(" heaps"));
  pty_->Type(" ");
  ASSERT_TRUE(pty_->ReadUntil("paused"));
  // Shown after a frame of the last tick: the field as it stays.
  pty_->Type("s");
  ASSERT_TRUE(pty_->ReadUntil("wrote colony-4-"));
  const auto field_rows = [&](const std::string& output) {
    const Screen screen = ScreenOf(output, kColumns, kRows);
    std::vector<std::string> rows;
    for (int y = 0; y < kRows - 1; ++y) rows.push_back(screen.Row(y));
    return rows;
  };
  // The whole box, every line of it: a frame may reach us in pieces.
  const auto showing_keys = [&](const std::string& output) {
    const std::vector<std::string> rows = field_rows(output);
    return std::all_of(kKeyLines.begin(), kKeyLines.end(), [&](const char* line) {
      return std::any_of(rows.begin(), rows.end(), [&](const std::string& row) {
        return row.find(std::string("  ") + line + "  ") != std::string::npos;
      });
    });
  };
  const std::vector<std::string> field = field_rows(pty_->output());
  ASSERT_FALSE(showing_keys(pty_->output()));
  for (const char* key : {"?", "h"}) {
    SCOPED_TRACE(key);
    pty_->Type(key);
    ASSERT_TRUE(pty_->ReadUntilOutput(showing_keys));
    pty_->Type("x");
    EXPECT_TRUE(pty_->ReadUntilOutput([&](const std::string& output) {
      return field_rows(output) == field;
    })) << testing::PrintToString(field_rows(pty_->output()));
  }
  EXPECT_THAT(ScreenOf(pty_->output(), kColumns, kRows).Row(kRows - 1),
              testing::HasSubstr("paused"));
  pty_->Type("q");
  EXPECT_EQ(pty_->Wait().exit_status, 0);
  CommandOutput("rm -r " + dir);
}

// On a short terminal the box gives up its margins, then its blank line,
// then the colours, never a key.
TEST_F(TerminalTest, InteractiveTheKeysFitAShortTerminal) {
  constexpr int kColumns = 80;
  const struct {
    int rows;
    bool colours;
  } cases[] = {{12, true}, {9, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows");
    Start({"-i", "--seed", "4", "--rate", "1000"}, kColumns, c.rows);
    ASSERT_TRUE(pty_->ReadUntil(" heaps"));
    pty_->Type("?");
    std::vector<std::string> wanted(kKeyLines.begin(), kKeyLines.end());
    if (c.colours) wanted.push_back("white       a carrier with a load");
    const auto showing = [&](const std::string& output) {
      const Screen screen = ScreenOf(output, kColumns, c.rows);
      return std::all_of(wanted.begin(), wanted.end(), [&](const std::string& line) {
        for (int y = 0; y < c.rows - 1; ++y)
          if (screen.Row(y).find("  " + line) != std::string::npos) return true;
        return false;
      });
    };
    EXPECT_TRUE(pty_->ReadUntilOutput(showing))
        << testing::PrintToString(ScreenOf(pty_->output(), kColumns, c.rows).Row(0));
    pty_->Type("q");
    pty_->Type("q");
    EXPECT_EQ(pty_->Wait().exit_status, 0);
  }
}

TEST_F(TerminalTest, InteractiveOtherKeysDoNothingAndEscEnds) {
  Start({"-i", "--delay", "5"}, 100, 40);
  ASSERT_TRUE(pty_->ReadUntil(kEnterScreen));
  pty_->Type("xyz\x03 ");
  ASSERT_TRUE(pty_->ReadUntil("paused")) << "still running after the other keys";
  pty_->Type("\x1b");
  const Outcome outcome = pty_->Wait();
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_THAT(AfterLeavingTheScreen(outcome.out), testing::MatchesRegex(kReport));
  ExpectTerminalRestored();
}

// A snapshot past a file-size limit fails after the report, on a terminal
// given back whole, and the old snapshot stays as it was.
TEST_F(TerminalTest, ASnapshotPastAFileSizeLimitFailsOnARestoredTerminal) {
  const std::string path = testing_support::TestFolder() + "colony-terminal-fsize.png";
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

// Started with & from a shell with job control, a run that shows nothing
// there neither sets the terminal's mode nor reads it, so nothing stops it.
TEST_F(TerminalTest, OnTheInvisibleSurfaceARunInTheBackgroundLeavesTheTerminalAlone) {
  pty_ = std::make_unique<PtySession>(80, 24);
  before_ = pty_->Stty();
  pty_->Start("/bin/bash",
              {"-c",
               "set -m; \"$0\" --display none --ticks 20 --delay 10 & wait $!; "
               "echo \"status $?\"",
               ColonyBinary()},
              TerminalEnv());
  ASSERT_TRUE(pty_->ReadUntil("status ")) << pty_->output();
  const Outcome outcome = pty_->Wait();
  EXPECT_EQ(outcome.exit_status, 0);
  // The report, then the shell's word that the job is done.
  EXPECT_THAT(outcome.out, testing::MatchesRegex(std::string(kReport) + "[^<]*status 0\r\n"));
  EXPECT_EQ(pty_->Stty(), before_);
}

}  // namespace
