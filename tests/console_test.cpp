/*
 * Checks the bounded random draws and the way the program exits. The draw tests configure a seed,
 * call Randomize() and compare Random() with a std::mt19937 of the same seed or with its own
 * earlier draws, so Configure() has to come before Randomize(). The exit tests run in a child
 * process, because Halt() ends the process that calls it, and judge the child by its status and
 * output.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

#include <csignal>
#include <random>

#include "platform/runtime/signals.h"
#include "platform/setup.h"
#include "support/process.h"

namespace {

using testing_support::Outcome;
using testing_support::RunInChild;

TEST(Random, DrawsStayInRangeAndZeroDrawsNothing) {
  platform::Settings settings;
  settings.seed = 2024;
  platform::Configure(settings);
  Randomize();
  EXPECT_EQ(Random(0), 0);
  std::mt19937 reference(2024);
  // A draw is the high half of the 64-bit product of a 32-bit output and the range, not a
  // remainder.
  const auto first = reference();
  // Random(0) drew nothing, so the next draw takes the seed's first output.
  const std::uint64_t expected = (std::uint64_t{first} * 65535) >> 32;
  EXPECT_EQ(Random(65535), expected);
  for (std::uint16_t range : {1, 2, 3, 100, 179, 299, 65535}) {
    for (int i = 0; i < 1000; ++i) ASSERT_LT(Random(range), range);
  }
}

TEST(Random, ABiasedFirstProductIsDrawnAgain) {
  // With seed 123263 the first output times 50000 leaves a low half below
  // (2^32 - 50000) mod 50000, which the bounded draw must reject.
  constexpr std::uint32_t kSeed = 123263;
  constexpr std::uint32_t kRange = 50000;
  std::mt19937 reference(kSeed);
  const std::uint64_t rejected = std::uint64_t{reference()} * kRange;
  const std::uint64_t taken = std::uint64_t{reference()} * kRange;
  // Unsigned negation wraps to 2^32 - 50000 = 4294917296, which leaves 17296 modulo 50000, so a
  // low half below 17296 is drawn again.
  const std::uint32_t threshold = static_cast<std::uint32_t>(-kRange) % kRange;
  ASSERT_LT(static_cast<std::uint32_t>(rejected), threshold);
  ASSERT_GE(static_cast<std::uint32_t>(taken), threshold);

  platform::Settings settings;
  settings.seed = kSeed;
  platform::Configure(settings);
  Randomize();
  EXPECT_EQ(Random(kRange), taken >> 32);
  // The next draw takes the third output: the rejected one was used up.
  EXPECT_EQ(Random(kRange), (std::uint64_t{reference()} * kRange) >> 32);
}

TEST(Random, ASeedRepeatsTheSameDraws) {
  platform::Settings settings;
  settings.seed = 7;
  platform::Configure(settings);
  std::vector<std::uint16_t> first, second;
  Randomize();
  for (int i = 0; i < 100; ++i) first.push_back(Random(100));
  // Seeding again restarts the sequence; without this call the second hundred draws would continue
  // the first.
  Randomize();
  for (int i = 0; i < 100; ++i) second.push_back(Random(100));
  EXPECT_EQ(first, second);
}

TEST(Halt, ABreakAfterTheLastKeyWasReadFollowsTheReport) {
  const Outcome outcome = RunInChild([] {
    platform::StartUp();
    Write("pocet nakladu: ");
    Write(297u);
    Write('<');
    // The break arrives before the line end, yet "^C" must come after it, and 255 must replace the
    // status given to Halt().
    std::raise(SIGINT);
    WriteLn();
    Halt(0);
  });
  EXPECT_EQ(outcome.exit_status, 255);
  EXPECT_EQ(outcome.out, "pocet nakladu: 297<\r\n^C\r\n");
}

TEST(Halt, AReportThatCannotBeWrittenIsNotASuccess) {
  const Outcome outcome = RunInChild(
      [] {
        platform::StartUp();
        Write("pocet nakladu: ");
        WriteLn();
        Halt(0);
      },
      {.stdout_path = "/dev/full"});
  EXPECT_EQ(outcome.exit_status, 74);
  EXPECT_EQ(outcome.err, "colony: cannot write to standard output: No space left on device\n");
}

TEST(Halt, AFailureExitKeepsItsOwnStatus) {
  const Outcome outcome = RunInChild(
      [] {
        platform::StartUp();
        Write("x");
        WriteLn();
        // The write fails here as well, but a status that already says failure must not be
        // replaced by 74.
        Halt(1);
      },
      {.stdout_path = "/dev/full"});
  EXPECT_EQ(outcome.exit_status, 1);
}

}  // namespace
