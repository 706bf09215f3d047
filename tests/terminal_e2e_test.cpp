// The terminal view in a real pseudo-terminal: what a person sees and does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>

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
