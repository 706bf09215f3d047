#include "main/options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Outcome = ParsedOptions::Outcome;

ParsedOptions Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "colony");
  return ParseOptions(static_cast<int>(args.size()), args.data());
}

TEST(Options, NoneGivenChangesNothing) {
  const ParsedOptions parsed = Parse({});
  EXPECT_EQ(parsed.outcome, Outcome::kRun);
  EXPECT_EQ(parsed.settings.display, platform::DisplayKind::kAuto);
  EXPECT_FALSE(parsed.settings.seed || parsed.settings.ticks || parsed.settings.delay_ms);
  EXPECT_TRUE(parsed.settings.snapshot_path.empty());
  EXPECT_TRUE(parsed.settings.record_path.empty());
  EXPECT_TRUE(parsed.settings.stats_path.empty());
  EXPECT_EQ(parsed.settings.stats_every, 1000u);
  EXPECT_EQ(parsed.settings.carriers, 10);
  EXPECT_EQ(parsed.settings.loads, 300);
}

TEST(Options, ValuesAtTheirLimitsAreTaken) {
  const ParsedOptions parsed =
      Parse({"--display", "none", "--seed", "4294967295", "--ticks", "18446744073709551615",
             "--delay=65535", "--snapshot", "a.png"});
  ASSERT_EQ(parsed.outcome, Outcome::kRun) << parsed.text;
  EXPECT_EQ(parsed.settings.display, platform::DisplayKind::kNone);
  EXPECT_EQ(parsed.settings.seed, 4294967295u);
  EXPECT_EQ(parsed.settings.ticks, 18446744073709551615u);
  EXPECT_EQ(parsed.settings.delay_ms, 65535);
  EXPECT_EQ(parsed.settings.snapshot_path, "a.png");
  EXPECT_EQ(Parse({"--seed", "0", "--ticks", "1", "--delay", "0"}).outcome, Outcome::kRun);
  const ParsedOptions colony =
      Parse({"--carriers", "10000", "--loads", "50000", "--stats", "s.csv", "--stats-every", "1"});
  ASSERT_EQ(colony.outcome, Outcome::kRun) << colony.text;
  EXPECT_EQ(colony.settings.carriers, 10000);
  EXPECT_EQ(colony.settings.loads, 50000);
  EXPECT_EQ(colony.settings.stats_path, "s.csv");
  EXPECT_EQ(colony.settings.stats_every, 1u);
  const ParsedOptions low = Parse({"--carriers", "1", "--loads", "0"});
  EXPECT_EQ(low.settings.carriers, 1);
  EXPECT_EQ(low.settings.loads, 0);
}

TEST(Options, ARecordingTakesAFrameAfterEveryTickUnlessTold) {
  const ParsedOptions every_tick = Parse({"--record", "run.gif"});
  ASSERT_EQ(every_tick.outcome, Outcome::kRun) << every_tick.text;
  EXPECT_EQ(every_tick.settings.record_path, "run.gif");
  EXPECT_EQ(every_tick.settings.record_every, 1u);
  const ParsedOptions sparse =
      Parse({"--record-every", "18446744073709551615", "--record", "run.gif"});
  ASSERT_EQ(sparse.outcome, Outcome::kRun) << sparse.text;
  EXPECT_EQ(sparse.settings.record_every, 18446744073709551615u);
}

TEST(Options, TheRateAndInteractiveMode) {
  const struct {
    std::vector<const char*> args;
    std::optional<std::uint32_t> rate;
    bool interactive;
  } cases[] = {
      {{"--rate", "1"}, 1, false},
      {{"--rate", "100000000", "--display", "window"}, 100'000'000, false},
      {{"-i"}, std::nullopt, true},
      {{"--interactive", "--display", "terminal", "--rate", "5"}, 5, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    const ParsedOptions parsed = Parse(c.args);
    ASSERT_EQ(parsed.outcome, Outcome::kRun) << parsed.text;
    EXPECT_EQ(parsed.settings.rate, c.rate);
    EXPECT_EQ(parsed.settings.interactive, c.interactive);
    EXPECT_FALSE(parsed.settings.delay_ms);
  }
  EXPECT_FALSE(Parse({}).settings.rate || Parse({}).settings.interactive);
}

TEST(Options, BadValuesNameTheOptionAndWhatItTakes) {
  const struct {
    std::vector<const char*> args;
    const char* message;
  } cases[] = {
      {{"--ticks", "0"}, "colony: --ticks takes a whole number from 1 up, not '0'"},
      {{"--ticks", "ten"}, "colony: --ticks takes a whole number from 1 up, not 'ten'"},
      {{"--ticks", "18446744073709551616"},
       "colony: --ticks takes a whole number from 1 up, not '18446744073709551616'"},
      {{"--seed", "-1"}, "colony: --seed takes a whole number from 0 to 4294967295, not '-1'"},
      {{"--seed", "4294967296"},
       "colony: --seed takes a whole number from 0 to 4294967295, not '4294967296'"},
      {{"--seed", "+5"}, "colony: --seed takes a whole number from 0 to 4294967295, not '+5'"},
      {{"--delay", "65536"},
       "colony: --delay takes a whole number of milliseconds from 0 to 65535, not '65536'"},
      {{"--delay", "-3"},
       "colony: --delay takes a whole number of milliseconds from 0 to 65535, not '-3'"},
      {{"--display", "tv"}, "colony: --display takes auto, window, terminal or none, not 'tv'"},
      {{"--snapshot", ""}, "colony: --snapshot takes a file name"},
      {{"--record", ""}, "colony: --record takes a file name"},
      {{"--record", "a.gif", "--record-every", "0"},
       "colony: --record-every takes a whole number from 1 up, not '0'"},
      {{"--record", "a.gif", "--record-every", "often"},
       "colony: --record-every takes a whole number from 1 up, not 'often'"},
      {{"--record", "a.gif", "--record-every", "-1"},
       "colony: --record-every takes a whole number from 1 up, not '-1'"},
      {{"--record-every", "10"}, "colony: --record-every needs --record"},
      {{"--stats", ""}, "colony: --stats takes a file name"},
      {{"--stats-every", "0"},
       "colony: --stats-every takes a whole number of ticks from 1 up, not '0'"},
      {{"--carriers", "0"}, "colony: --carriers takes a whole number from 1 to 10000, not '0'"},
      {{"--carriers", "10001"},
       "colony: --carriers takes a whole number from 1 to 10000, not '10001'"},
      {{"--carriers", "70000"},
       "colony: --carriers takes a whole number from 1 to 10000, not '70000'"},
      {{"--loads", "50001"}, "colony: --loads takes a whole number from 0 to 50000, not '50001'"},
      {{"--loads", "1e3"}, "colony: --loads takes a whole number from 0 to 50000, not '1e3'"},
      {{"--rate", "0"},
       "colony: --rate takes a whole number of ticks a second from 1 to 100000000, not '0'"},
      {{"--rate", "100000001"},
       "colony: --rate takes a whole number of ticks a second from 1 to 100000000, not "
       "'100000001'"},
      {{"--rate", "fast"},
       "colony: --rate takes a whole number of ticks a second from 1 to 100000000, not 'fast'"},
      {{"--rate", "10", "--delay", "5"}, "colony: --rate and --delay cannot be given together"},
      {{"--delay", "0", "--rate", "10"}, "colony: --rate and --delay cannot be given together"},
      {{"--interactive", "--display", "none"},
       "colony: --interactive needs a window or a terminal, not --display none"},
      {{"--display", "none", "-i"},
       "colony: --interactive needs a window or a terminal, not --display none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const ParsedOptions parsed = Parse(c.args);
    EXPECT_EQ(parsed.outcome, Outcome::kUsageError);
    EXPECT_EQ(parsed.text, c.message);
  }
}

TEST(Options, UnknownOptionsStrayArgumentsAndMissingValuesAreOneLineErrors) {
  const struct {
    std::vector<const char*> args;
    const char* names;
  } cases[] = {
      {{"--speed", "3"}, "--speed"},
      {{"heaps"}, "heaps"},
      {{"--seed"}, "--seed"},
      {{"--ticks", "5", "--ticks", "6"}, "--ticks"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.names);
    const ParsedOptions parsed = Parse(c.args);
    EXPECT_EQ(parsed.outcome, Outcome::kUsageError);
    EXPECT_NE(parsed.text.find(c.names), std::string::npos) << parsed.text;
    EXPECT_EQ(parsed.text.find('\n'), std::string::npos);
  }
}

TEST(Options, ControlCharactersAreEscapedAndExtrasKeepTheirOrder) {
  EXPECT_EQ(Parse({"--display", "\x1b]0;x\x07\t"}).text,
            "colony: --display takes auto, window, terminal or none, not '\\x1b]0;x\\x07\\t'");
  EXPECT_EQ(Parse({"--ticks", "1\n2"}).text,
            "colony: --ticks takes a whole number from 1 up, not '1\\n2'");
  EXPECT_EQ(Parse({"one", "--two", "three"}).text,
            "colony: The following arguments were not expected: one --two three");
  EXPECT_EQ(Parse({"--seed", "1", "stray"}).text,
            "colony: The following argument was not expected: stray");
}

TEST(Options, HelpAndVersionAreShownNotRun) {
  for (const char* flag : {"--help", "-h", "--version"}) {
    const ParsedOptions parsed = Parse({flag});
    EXPECT_EQ(parsed.outcome, Outcome::kShowText);
    EXPECT_FALSE(parsed.text.empty());
  }
  const std::string help = Parse({"--help"}).text;
  for (const char* named :
       {"--snapshot", "--rate", "--interactive", "pause / resume", "Right", "colony-SEED-TICK.png",
        "Esc", "--record-every", "--stats", "--carriers"}) {
    EXPECT_NE(help.find(named), std::string::npos) << named;
  }
}

}  // namespace
