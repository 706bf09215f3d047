// The terminal view in a real pseudo-terminal: what a person sees and does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "support/pty.h"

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
      if (pty_->Stty().find("-icanon") != std::string::npos) return true;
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
    ExpectTerminalRestored();
  }
}

TEST_F(TerminalTest, ASmallTerminalAndAResizeWhileRunning) {
  Start({"--delay", "10"}, 80, 24);
  ASSERT_TRUE(pty_->ReadUntil(kEnterScreen));
  pty_->Read(300);
  // 80 x 24 holds 64 x 24 cells of 4:3 picture, centred: nothing is drawn
  // past the last row.
  EXPECT_EQ(pty_->output().find("\x1b[25;"), std::string::npos);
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

TEST_F(TerminalTest, AnUnknownTerminalCannotBeOpened) {
  Start({"--ticks", "3"}, 80, 24, "no-such-terminal");
  const Outcome outcome = pty_->Wait();
  EXPECT_EQ(outcome.exit_status, 1);
  EXPECT_THAT(outcome.out, testing::MatchesRegex(
                               "BGI Error: Graphics not initialized \\(use InitGraph\\)\r+\n"));
  ExpectTerminalRestored();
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
  for (int i = 0; i < 500 && pty_->output().size() < first + 20'000; ++i) pty_->Read(20);
  ASSERT_GT(pty_->output().size(), first + 20'000) << "no frames after the first";
  pty_->Type("x");
  const Outcome outcome = pty_->Wait();
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_THAT(AfterLeavingTheScreen(outcome.out), testing::MatchesRegex(kReport));
  ExpectTerminalRestored();
}

TEST_F(TerminalTest, FlatOutTheReportAndSnapshotAreThoseOfTheInvisibleSurface) {
  const std::string terminal_png = testing::TempDir() + "colony-terminal-flat.png";
  const std::string none_png = testing::TempDir() + "colony-none-flat.png";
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
  char dir_template[] = "/tmp/colony-interactive-XXXXXX";
  const std::string dir = mkdtemp(dir_template);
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

TEST_F(TerminalTest, InteractiveWithNoRowToSpareTheFiguresNeverCoverTheField) {
  char dir_template[] = "/tmp/colony-no-row-XXXXXX";
  const std::string dir = mkdtemp(dir_template);
  Start({"-i", "--delay", "0", "--seed", "4"}, 160, 60, "xterm-256color", dir);
  ASSERT_TRUE(pty_->ReadUntil(kEnterScreen));
  pty_->Type(" s");
  // The snapshot shows the keys were taken; each control also asks for the
  // figures, which have no row here.
  for (int i = 0; i < 1000 && CommandOutput("ls " + dir).empty(); ++i) pty_->Read(20);
  ASSERT_FALSE(CommandOutput("ls " + dir).empty());
  pty_->Type("q");
  const Outcome outcome = pty_->Wait();
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(outcome.out.find("loads"), std::string::npos);
  EXPECT_EQ(outcome.out.find("paused"), std::string::npos);
  CommandOutput("rm -r " + dir);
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
