/*
 * Runs the whole program sequence in a child process and checks what it prints and the status it
 * ends with. Each test makes its settings, and the child applies them, starts the platform, runs
 * an optional hook and then the sequence. The hook swaps the random draw or the allocator or
 * raises a signal, and since it acts in the child, nothing it changes reaches the next test.
 */
#include "main/run_sequence.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <new>

#include "platform/runtime/seams.h"
#include "platform/runtime/signals.h"
#include "platform/setup.h"
#include "support/process.h"

namespace {

using testing_support::Outcome;
using testing_support::RunInChild;

constexpr char kNotInitialized[] = "BGI Error: Graphics not initialized (use InitGraph)\r\n";

// A fixed seed and no delay make the run repeatable and quick; tests then change the one setting
// they are about.
platform::Settings Invisible(std::uint64_t ticks) {
  platform::Settings settings;
  settings.display = platform::DisplayKind::kNone;
  settings.ticks = ticks;
  settings.delay_ms = 0;
  settings.seed = 11;
  return settings;
}

Outcome RunProgramInChild(
    const platform::Settings& settings, const std::function<void()>& before = [] {}) {
  return RunInChild(
      [&] {
        platform::Configure(settings);
        platform::StartUp();
        // Comes after start-up, so what the hook installs is not overwritten by it, and before the
        // sequence, so it is in force from the first draw and the first allocation.
        before();
        RunSequence();
      },
      {.env = {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}}});
}

TEST(RunSequence, ReportsTheCensusInOneLineWithNothingAround) {
  const Outcome outcome = RunProgramInChild(Invisible(50));
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_TRUE(outcome.err.empty()) << outcome.err;
  EXPECT_THAT(outcome.out, testing::MatchesRegex("pocet nakladu: [1-9][0-9]*<\r\n"));
}

TEST(RunSequence, ACensusOfZeroIsTheSingleDigitZero) {
  // The only load lies on (101, 101): carrier 1 takes it in the first tick and
  // the other nine cover it with their empty colour.
  const Outcome outcome = RunProgramInChild(Invisible(1), [] {
    // Every draw gives the same number, whatever range is asked for, so all loads and carriers
    // land in one place.
    platform::SetRandomDraw([](std::uint16_t) -> std::uint16_t { return 91; });
  });
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(outcome.out, "pocet nakladu: 0<\r\n");
}

TEST(RunSequence, WithoutASurfaceTheFirstPixelEndsTheProgram) {
  platform::Settings settings = Invisible(5);
  settings.display = platform::DisplayKind::kAuto;  // no display, no terminal here
  const Outcome outcome = RunProgramInChild(settings);
  EXPECT_EQ(outcome.exit_status, 1);
  EXPECT_EQ(outcome.out, kNotInitialized);
  EXPECT_THAT(outcome.err,
              testing::MatchesRegex("colony: no surface could be opened: [^\n]*not a terminal "
                                    "\\([^)]*\\); without a display, --display terminal [^\n]*"
                                    "--display none [^\n]*\n"));
}

TEST(RunSequence, ACarrierWithoutMemoryIsRuntimeError203) {
  for (int carriers_created : {0, 4, 9}) {
    SCOPED_TRACE(carriers_created);
    const Outcome outcome = RunProgramInChild(Invisible(5), [carriers_created] {
      // The allocator is a lambda without captures, which can reach a static variable but not a
      // local one. With 4, the calls see 4, 3, 2, 1 and succeed; the fifth sees 0 and gets null.
      // With 9 it is the last of the ten carriers that fails.
      static int left;
      left = carriers_created;
      platform::SetHeapAllocator([](std::size_t size) -> void* {
        return left-- > 0 ? ::operator new(size, std::nothrow) : nullptr;
      });
    });
    EXPECT_EQ(outcome.exit_status, 203);
    EXPECT_THAT(outcome.out,
                testing::MatchesRegex("Runtime error 203 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n"));
  }
}

TEST(RunSequence, ABreakDuringTheTicksEndsWithCaretCAndNoReport) {
  platform::Settings settings = Invisible(1000);
  // Without a limit the run can end only through the break.
  settings.ticks.reset();
  // Raised before the first tick, so the break is already waiting when the ticks begin and the
  // outcome does not depend on timing.
  const Outcome outcome = RunProgramInChild(settings, [] { std::raise(SIGINT); });
  EXPECT_EQ(outcome.exit_status, 255);
  EXPECT_EQ(outcome.out, "^C\r\n");
}

}  // namespace
