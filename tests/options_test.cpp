/*
 * Checks how the colony program's command line is turned into a description of what to do, without
 * starting a colony. A test hands words to Parse, which calls ParseOptions and gets back a
 * ParsedOptions; its outcome says which part to read: settings and colony for a run, text for a
 * usage error or for help and version. Larger groups of inputs are tables looped over with
 * SCOPED_TRACE, so a failure names its row. Messages are mostly compared whole, so rewording one,
 * or moving a limit it quotes, means changing the rows here as well. No state passes from one test
 * to the next, and one test checks that parsing leaves the process-wide variables alone.
 */
#include "main/options.h"

#include <getopt.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "colony/colony_run.h"
#include "platform/runtime/build_id.h"

namespace {

using Outcome = ParsedOptions::Outcome;

// Puts the program name in front, because argv[0] is not an option and the tests list only what a
// user would type after it. The vector is taken by value so that the insertion works on a copy,
// which lets a table's const row be passed in and used again.
ParsedOptions Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "colony");
  return ParseOptions(static_cast<int>(args.size()), args.data());
}

// Pins the defaults a bare command line gets. Seed, ticks and delay must read as not given rather
// than as some number, so that the caller can tell an explicit value from silence.
TEST(Options, NoneGivenChangesNothing) {
  const ParsedOptions parsed = Parse({});
  EXPECT_EQ(parsed.outcome, Outcome::kRun);
  EXPECT_EQ(parsed.settings.display, platform::DisplayKind::kAuto);
  EXPECT_FALSE(parsed.settings.seed || parsed.settings.ticks || parsed.settings.delay_ms);
  EXPECT_TRUE(parsed.settings.snapshot_path.empty());
  EXPECT_TRUE(parsed.settings.record_path.empty());
  EXPECT_TRUE(parsed.settings.stats_path.empty());
  EXPECT_EQ(parsed.settings.stats_every, 1000u);
  EXPECT_EQ(parsed.colony.carriers, 10);
  EXPECT_EQ(parsed.colony.scatter_bound, 300);
  EXPECT_EQ(parsed.colony.rules, LoadRules::kFaithful);
}

// Covers the three ways of writing a value: as the next word, after an equals sign, and with the
// name shortened. --ru is enough because the other names in r begin with ra or re.
TEST(Options, TheRulesAreNamed) {
  EXPECT_EQ(Parse({"--rules", "conserving"}).colony.rules, LoadRules::kConserving);
  EXPECT_EQ(Parse({"--rules=faithful"}).colony.rules, LoadRules::kFaithful);
  EXPECT_EQ(Parse({"--ru", "conserving"}).colony.rules, LoadRules::kConserving);
}

// Parsing only says what was asked: main applies it, and only to a run.
TEST(Options, ParsingLeavesTheColonysVariablesAsTheyAre) {
  // The failing rows put their fault after good options: --carriers 20 is already read when the
  // rule 'wild' is refused. A parser that stored values into the colony's variables as it went
  // would leave the 20 behind, and the checks in the loop would see it.
  const struct {
    std::vector<const char*> args;
    Outcome outcome;
  } cases[] = {
      {{"--carriers", "20", "--rules", "wild"}, Outcome::kUsageError},
      {{"--loads", "40", "--rules", "conserving", "--delay", "1", "--rate", "2"},
       Outcome::kUsageError},
      {{"--carriers", "20", "--loads", "40", "--rules", "conserving"}, Outcome::kRun},
      {{"--carriers", "20", "--help"}, Outcome::kShowText},
  };
  // optind and opterr belong to the C library's getopt and are shared by the whole process. They
  // are noted before the first parse and compared after each one, since a parse that left them
  // moved could upset the next use of getopt in the same process.
  const int getopt_index = optind, getopt_errors = opterr;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    EXPECT_EQ(Parse(c.args).outcome, c.outcome);
    EXPECT_EQ(CarrierCount, kCarrierCount);
    EXPECT_EQ(ScatterBound, kScatterBound);
    EXPECT_EQ(Rules, LoadRules::kFaithful);
    EXPECT_EQ(optind, getopt_index);
    EXPECT_EQ(opterr, getopt_errors);
  }
}

// The upper limits here are those of the unsigned types: 4294967295 is 2^32 - 1 for the seed,
// 18446744073709551615 is 2^64 - 1 for ticks, 65535 is 2^16 - 1 for the delay. Reading any of them
// through a narrower or signed type would fail here.
TEST(Options, ValuesAtTheirLimitsAreTaken) {
  const ParsedOptions parsed =
      Parse({"--display", "none", "--seed", "4294967295", "--ticks", "18446744073709551615",
             "--delay=65535", "--snapshot", "a.png"});
  // An assertion rather than an expectation: after a failed parse the value checks below would
  // only bury the cause, which the streamed text gives.
  ASSERT_EQ(parsed.outcome, Outcome::kRun) << parsed.text;
  EXPECT_EQ(parsed.settings.display, platform::DisplayKind::kNone);
  EXPECT_EQ(parsed.settings.seed, 4294967295u);
  EXPECT_EQ(parsed.settings.ticks, 18446744073709551615u);
  EXPECT_EQ(parsed.settings.delay_ms, 65535);
  EXPECT_EQ(parsed.settings.snapshot_path, "a.png");
  // The lower limits differ: seed and delay may be 0, but ticks starts at 1.
  EXPECT_EQ(Parse({"--seed", "0", "--ticks", "1", "--delay", "0"}).outcome, Outcome::kRun);
  // 10000 carriers and 50000 loads are the most the default 320x200 field takes; a larger field
  // raises both.
  const ParsedOptions colony =
      Parse({"--carriers", "10000", "--loads", "50000", "--stats", "s.csv", "--stats-every", "1"});
  ASSERT_EQ(colony.outcome, Outcome::kRun) << colony.text;
  EXPECT_EQ(colony.colony.carriers, 10000);
  EXPECT_EQ(colony.colony.scatter_bound, 50000);
  EXPECT_EQ(colony.settings.stats_path, "s.csv");
  EXPECT_EQ(colony.settings.stats_every, 1u);
  const ParsedOptions fewest = Parse({"--carriers", "1", "--loads", "0"});
  EXPECT_EQ(fewest.outcome, Outcome::kRun);
  EXPECT_EQ(fewest.colony.carriers, 1);
  EXPECT_EQ(fewest.colony.scatter_bound, 0);
}

// One option fills one of two fields. A plain number goes to stats_every and leaves
// stats_per_decade at 0; N/decade goes to stats_per_decade and leaves stats_every at its default
// of 1000. So a reader must look at stats_per_decade first: a stats_every of 1000 alone does not
// show which form was given.
TEST(Options, StatsRowsComeKTicksApartOrNADecade) {
  const struct {
    const char* every;
    std::uint64_t ticks_apart;
    std::uint16_t per_decade;
  } cases[] = {
      {"250", 250, 0}, {"10/decade", 1000, 10}, {"1/decade", 1000, 1}, {"1000/decade", 1000, 1000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.every);
    const ParsedOptions parsed = Parse({"--stats", "s.csv", "--stats-every", c.every});
    ASSERT_EQ(parsed.outcome, Outcome::kRun) << parsed.text;
    EXPECT_EQ(parsed.settings.stats_every, c.ticks_apart);
    EXPECT_EQ(parsed.settings.stats_per_decade, c.per_decade);
  }
  EXPECT_FALSE(Parse({}).settings.end_when_frozen);
  EXPECT_TRUE(Parse({"--end-when-frozen"}).settings.end_when_frozen);
}

// Without --record-every the field stays empty instead of holding a default number, and that
// emptiness is what stands for taking frames by the pace.
TEST(Options, ARecordingTakesFramesByThePaceUnlessTold) {
  const ParsedOptions by_pace = Parse({"--record", "run.gif"});
  ASSERT_EQ(by_pace.outcome, Outcome::kRun) << by_pace.text;
  EXPECT_EQ(by_pace.settings.record_path, "run.gif");
  EXPECT_FALSE(by_pace.settings.record_every.has_value());
  // --record-every comes before the --record it depends on, so the dependency can only be judged
  // once the whole line has been read.
  const ParsedOptions sparse =
      Parse({"--record-every", "18446744073709551615", "--record", "run.gif"});
  ASSERT_EQ(sparse.outcome, Outcome::kRun) << sparse.text;
  EXPECT_EQ(sparse.settings.record_every, 18446744073709551615u);
  EXPECT_EQ(sparse.settings.record_scale, 1) << "the surface's own size unless told";
  for (const char* scale : {"1", "2", "8"}) {
    const ParsedOptions scaled = Parse({"--record", "run.gif", "--record-scale", scale});
    ASSERT_EQ(scaled.outcome, Outcome::kRun) << scaled.text;
    EXPECT_EQ(scaled.settings.record_scale, std::stoi(scale));
  }
}

// An absent rate is nullopt, not 0, and 0 is refused elsewhere as a value. Giving a rate must not
// fill in delay_ms either, since the two are rival ways to set the pace.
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

// The message has a fixed shape: program, option, what it takes, the refused value in quotes, and
// the pointer to help. An empty value drops the 'not' part, as with --rules=. Several numbers
// guard against careless conversion: 18446744073709551616 is 2^64 and would wrap to 0, 70000 cut
// to 16 bits would be 4464 and look in range, and '+5' or '-1' would pass a reader that accepts
// signs.
TEST(Options, BadValuesNameTheOptionAndWhatItTakes) {
  // The suffix /decade is matched exactly and decides which message applies: '0/decade' is told
  // about N, while '10/Decade' is treated as a bad plain number. The last rows pair options that
  // exclude each other, in both orders. --delay 0 still conflicts with --rate, so the test is
  // whether the option was given, not whether its value is zero.
  const struct {
    std::vector<const char*> args;
    const char* message;
  } cases[] = {
      {{"--ticks", "0"}, "colony: --ticks takes a whole number from 1 up, not '0' (see --help)"},
      {{"--ticks", "ten"},
       "colony: --ticks takes a whole number from 1 up, not 'ten' (see --help)"},
      {{"--ticks", "18446744073709551616"},
       "colony: --ticks takes a whole number from 1 up, not '18446744073709551616' (see --help)"},
      {{"--seed", "-1"},
       "colony: --seed takes a whole number from 0 to 4294967295, not '-1' (see --help)"},
      {{"--seed", "4294967296"},
       "colony: --seed takes a whole number from 0 to 4294967295, not '4294967296' (see --help)"},
      {{"--seed", "+5"},
       "colony: --seed takes a whole number from 0 to 4294967295, not '+5' (see --help)"},
      {{"--delay", "65536"},
       "colony: --delay takes a whole number of milliseconds from 0 to 65535, not '65536' (see "
       "--help)"},
      {{"--delay", "-3"},
       "colony: --delay takes a whole number of milliseconds from 0 to 65535, not '-3' (see "
       "--help)"},
      {{"--display", "tv"},
       "colony: --display takes auto, window, terminal or none, not 'tv' (see --help)"},
      {{"--rules", "Conserving"},
       "colony: --rules takes faithful or conserving, not 'Conserving' (see --help)"},
      {{"--rules="}, "colony: --rules takes faithful or conserving (see --help)"},
      {{"--snapshot", ""}, "colony: --snapshot takes a file name (see --help)"},
      {{"--record", ""}, "colony: --record takes a file name (see --help)"},
      {{"--record", "a.gif", "--record-every", "0"},
       "colony: --record-every takes a whole number from 1 up, not '0' (see --help)"},
      {{"--record", "a.gif", "--record-every", "often"},
       "colony: --record-every takes a whole number from 1 up, not 'often' (see --help)"},
      {{"--record", "a.gif", "--record-every", "-1"},
       "colony: --record-every takes a whole number from 1 up, not '-1' (see --help)"},
      {{"--record-every", "10"}, "colony: --record-every needs --record (see --help)"},
      {{"--record", "a.gif", "--record-scale", "0"},
       "colony: --record-scale takes a whole number from 1 to 8, not '0' (see --help)"},
      {{"--record", "a.gif", "--record-scale", "9"},
       "colony: --record-scale takes a whole number from 1 to 8, not '9' (see --help)"},
      {{"--record-scale", "2"}, "colony: --record-scale needs --record (see --help)"},
      {{"--stats", ""}, "colony: --stats takes a file name (see --help)"},
      {{"--stats-every", "0"},
       "colony: --stats-every takes a whole number of ticks from 1 up, not '0' (see --help)"},
      {{"--stats", "s.csv", "--stats-every", "0/decade"},
       "colony: --stats-every takes N/decade with N from 1 to 1000, not '0/decade' (see --help)"},
      {{"--stats", "s.csv", "--stats-every", "1001/decade"},
       "colony: --stats-every takes N/decade with N from 1 to 1000, not '1001/decade' (see "
       "--help)"},
      {{"--stats", "s.csv", "--stats-every", "/decade"},
       "colony: --stats-every takes N/decade with N from 1 to 1000, not '/decade' (see --help)"},
      {{"--stats", "s.csv", "--stats-every", "10/Decade"},
       "colony: --stats-every takes a whole number of ticks from 1 up, not '10/Decade' (see "
       "--help)"},
      {{"--carriers", "0"},
       "colony: --carriers takes a whole number from 1 to 10000, not '0' (see --help)"},
      {{"--carriers", "10001"},
       "colony: --carriers takes a whole number from 1 to 10000, not '10001' (see --help)"},
      {{"--carriers", "70000"},
       "colony: --carriers takes a whole number from 1 to 10000, not '70000' (see --help)"},
      {{"--loads", "50001"},
       "colony: --loads takes a whole number from 0 to 50000, not '50001' (see --help)"},
      {{"--loads", "1e3"},
       "colony: --loads takes a whole number from 0 to 50000, not '1e3' (see --help)"},
      {{"--rate", "0"},
       "colony: --rate takes a whole number of ticks a second from 1 to 100000000, not '0' (see "
       "--help)"},
      {{"--rate", "100000001"},
       "colony: --rate takes a whole number of ticks a second from 1 to 100000000, not "
       "'100000001' (see --help)"},
      {{"--rate", "fast"},
       "colony: --rate takes a whole number of ticks a second from 1 to 100000000, not 'fast' (see "
       "--help)"},
      {{"--rate", "10", "--delay", "5"},
       "colony: --rate and --delay cannot be given together (see --help)"},
      {{"--delay", "0", "--rate", "10"},
       "colony: --rate and --delay cannot be given together (see --help)"},
      {{"--interactive", "--display", "none"},
       "colony: --interactive needs a window or a terminal, not --display none (see --help)"},
      {{"--display", "none", "-i"},
       "colony: --interactive needs a window or a terminal, not --display none (see --help)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const ParsedOptions parsed = Parse(c.args);
    EXPECT_EQ(parsed.outcome, Outcome::kUsageError);
    EXPECT_EQ(parsed.text, c.message);
  }
}

// Looser than the exact tables: the text need only contain the offending word and no newline. The
// repeated --ticks row shows that a second value is refused rather than replacing the first.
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

// Quoted input goes back into the message, so control bytes in it are written out as visible
// escapes. Tab and newline get their short forms and other controls get hex, as \x1b.
TEST(Options, ControlCharactersAreEscapedAndExtrasKeepTheirOrder) {
  // The raw bytes here are the terminal sequence that sets a window title, ended by a bell;
  // printed unescaped, it would act on the user's terminal.
  EXPECT_EQ(Parse({"--display", "\x1b]0;x\x07\t"}).text,
            "colony: --display takes auto, window, terminal or none, not '\\x1b]0;x\\x07\\t' (see "
            "--help)");
  // The escaped newline also keeps the error to one line.
  EXPECT_EQ(Parse({"--ticks", "1\n2"}).text,
            "colony: --ticks takes a whole number from 1 up, not '1\\n2' (see --help)");
  // Unexpected words are gathered into one message in the order typed, whether they look like
  // options or not. One word takes 'was'; more take 'were', with 'and' before the last.
  EXPECT_EQ(Parse({"one", "--two", "three"}).text,
            "colony: 'one', '--two' and 'three' were not expected (see --help)");
  EXPECT_EQ(Parse({"--seed", "1", "stray"}).text, "colony: 'stray' was not expected (see --help)");
}

TEST(Options, HelpAndVersionAreShownNotRun) {
  for (const char* flag : {"--help", "-h", "--version"}) {
    const ParsedOptions parsed = Parse({flag});
    EXPECT_EQ(parsed.outcome, Outcome::kShowText);
    EXPECT_FALSE(parsed.text.empty());
  }
  const std::string help = Parse({"--help"}).text;
  // A sample of options, keys and the snapshot name pattern that help has to mention; the streamed
  // word tells which one is missing.
  for (const char* named :
       {"--snapshot", "--rate", "--interactive", "pause / resume", "Right", "colony-SEED-TICK.png",
        "Esc", "--record-every", "--stats", "--carriers"}) {
    EXPECT_NE(help.find(named), std::string::npos) << named;
  }
}

// A missing value and an empty one read the same. -s is no option, so the 5 after it is an extra
// too and both are listed. A lone -- ends option reading, which is why the valid -i after it is
// reported as unexpected. A beginning shared by several names is answered with all of them, such
// as --display and --delay for --d.
TEST(Options, EveryCommandLineErrorIsOneSentenceNamingTheOptionAndPointingToHelp) {
  const struct {
    std::vector<const char*> args;
    const char* message;
  } cases[] = {
      {{"--seed"}, "colony: --seed takes a whole number from 0 to 4294967295 (see --help)"},
      {{"--seed="}, "colony: --seed takes a whole number from 0 to 4294967295 (see --help)"},
      {{"--snapshot"}, "colony: --snapshot takes a file name (see --help)"},
      {{"--display="}, "colony: --display takes auto, window, terminal or none (see --help)"},
      {{"--ticks", "5", "--ticks=6"}, "colony: --ticks is given more than once (see --help)"},
      {{"--stats-every", "5"}, "colony: --stats-every needs --stats (see --help)"},
      {{"--interactive=maybe"},
       "colony: --interactive takes yes or no (1 or 0, true or false), not 'maybe' (see --help)"},
      {{"--version=perhaps"},
       "colony: --version takes yes or no (1 or 0, true or false), not 'perhaps' (see --help)"},
      {{"-s", "5"}, "colony: '-s' and '5' were not expected; did you mean --seed? (see --help)"},
      {{"--speed=3"}, "colony: '--speed=3' was not expected; did you mean --seed? (see --help)"},
      {{"-", "--", "-i"}, "colony: '-', '--' and '-i' were not expected (see --help)"},
      {{"--s", "5"},
       "colony: --s could be --seed, --snapshot, --stats, --stats-every or --start (see --help)"},
      {{"--r=5"},
       "colony: --r could be --rate, --record, --record-every, --record-scale or --rules (see "
       "--help)"},
      {{"--d", "0"}, "colony: --d could be --display or --delay (see --help)"},
      {{"--rec", "a.gif"},
       "colony: --rec could be --record, --record-every or --record-scale (see --help)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const ParsedOptions parsed = Parse(c.args);
    EXPECT_EQ(parsed.outcome, Outcome::kUsageError);
    EXPECT_EQ(parsed.text, c.message);
  }
}

// A misspelt option is answered with the one it most likely meant: the
// nearest name for a long one, the first beginning with its letter for a
// short one; a word near none gets no guess.
TEST(Options, AMisspeltOptionGetsTheNearestName) {
  // The rows cover an added letter (--seeds), a lost one (--tiks), two swapped (--delya), wrong
  // case (--Seed) and a lost dash (--recordevery, nearer to --record-every than to --record). For
  // --displays=none only the part before the equals sign is compared. A stray word ahead of the
  // misspelt option does not stop the guess.
  const struct {
    std::vector<const char*> args;
    const char* meant;  // nullptr: no guess
  } cases[] = {
      {{"--seeds", "5"}, "--seed"},
      {{"-s", "5"}, "--seed"},
      {{"--tiks", "3"}, "--ticks"},
      {{"--delya", "0"}, "--delay"},
      {{"--Seed", "3"}, "--seed"},
      {{"--recordevery", "3"}, "--record-every"},
      {{"--displays=none"}, "--display"},
      {{"-t", "9"}, "--ticks"},
      {{"stray", "--rats", "9"}, "--rate"},
      {{"--colour"}, nullptr},
      {{"--x"}, nullptr},
      {{"-q"}, nullptr},
      {{"-5"}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    const ParsedOptions parsed = Parse(c.args);
    EXPECT_EQ(parsed.outcome, Outcome::kUsageError);
    if (c.meant) {
      // Only the ending is compared, because the start lists the words and varies between 'was'
      // and 'were'.
      EXPECT_THAT(parsed.text, testing::EndsWith(std::string(" not expected; did you mean ") +
                                                 c.meant + "? (see --help)"));
    } else {
      // With no guess the sentence must go straight from 'expected' to the help pointer, which
      // rules out an unwanted suggestion.
      EXPECT_THAT(parsed.text, testing::EndsWith(" not expected (see --help)"));
    }
  }
}

// --stats and --record are whole names as well as beginnings of longer ones. A whole name has to
// win, or neither could be given without being called ambiguous; --stats-e and --record-e are the
// shortest forms that reach the longer options.
TEST(Options, AnOptionMayBeShortenedToABeginningThatIsNoOthers) {
  const ParsedOptions parsed =
      Parse({"--car", "20", "--se=7", "--lo", "40", "--stats", "s.csv", "--stats-e", "5",
             "--record", "r.gif", "--record-e", "3", "--ra", "9", "--disp", "terminal", "--inter"});
  ASSERT_EQ(parsed.outcome, Outcome::kRun) << parsed.text;
  EXPECT_EQ(parsed.colony.carriers, 20);
  EXPECT_EQ(parsed.settings.seed, 7u);
  EXPECT_EQ(parsed.colony.scatter_bound, 40);
  EXPECT_EQ(parsed.settings.stats_path, "s.csv");
  EXPECT_EQ(parsed.settings.stats_every, 5u);
  EXPECT_EQ(parsed.settings.record_path, "r.gif");
  EXPECT_EQ(parsed.settings.record_every, 3u);
  EXPECT_EQ(parsed.settings.rate, 9u);
  EXPECT_EQ(parsed.settings.display, platform::DisplayKind::kTerminal);
  EXPECT_TRUE(parsed.settings.interactive);
  EXPECT_EQ(Parse({"--vers"}).outcome, Outcome::kShowText);
  EXPECT_EQ(Parse({"--he"}).text, Parse({"--help"}).text);
}

// The page's query string gives flags a value: ?interactive=0.
TEST(Options, AFlagTakesAYesOrANoInItsLongForm) {
  const struct {
    const char* arg;
    bool interactive;
  } cases[] = {
      {"--interactive", true},        {"--interactive=", true},
      {"--interactive=1", true},      {"--interactive=yes", true},
      {"--interactive=ON", true},     {"--interactive=true", true},
      {"--interactive=t", true},      {"--interactive=7", true},
      {"--interactive=+", true},      {"--interactive=enable", true},
      {"--interactive=12abc", true},  {"--interactive=0", false},
      {"--interactive=no", false},    {"--interactive=Off", false},
      {"--interactive=false", false}, {"--interactive=F", false},
      {"--interactive=-1", false},    {"--interactive=disable", false},
      {"--interactive= 0", false},    {"--interactive=-", false},
      {"--interactive=00", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    const ParsedOptions parsed = Parse({c.arg});
    ASSERT_EQ(parsed.outcome, Outcome::kRun) << parsed.text;
    EXPECT_EQ(parsed.settings.interactive, c.interactive);
  }
  // Unlike options with a value, a flag may be repeated, and the last one given wins.
  EXPECT_FALSE(Parse({"-i", "--interactive=0"}).settings.interactive);
  EXPECT_TRUE(Parse({"--interactive=0", "-i"}).settings.interactive);
  // The clash between --interactive and --display none depends on the flag's final value, so
  // switching it off removes the error. In the same way --version=0 leaves an ordinary run.
  EXPECT_EQ(Parse({"--interactive=0", "--display", "none"}).outcome, Outcome::kRun);
  EXPECT_EQ(Parse({"--version=0"}).outcome, Outcome::kRun);
}

// Sets the order of precedence: version, then help, then unknown words and bad values. Asking for
// help works even on a line with --ticks 0 in it.
TEST(Options, TheVersionThenTheHelpComeBeforeWhatElseIsWrong) {
  const std::string help = Parse({"--help"}).text;
  EXPECT_EQ(Parse({"--bogus", "--help"}).text, help);
  EXPECT_EQ(Parse({"-h", "--ticks", "0", "stray"}).text, help);
  // COLONY_VERSION is a string literal joined to its neighbours at compile time, while the commit
  // is appended at run time. Version wins here although --help comes first.
  EXPECT_EQ(
      Parse({"--help", "--version"}).text,
      std::string("colony " COLONY_VERSION "\nsource commit ") + platform::kSourceCommit + "\n");
  // Two faults still outrank help: an option whose value is missing and an option given twice. A
  // value that is present but wrong does not, as --ticks 0 shows above.
  EXPECT_EQ(Parse({"--help", "--seed"}).outcome, Outcome::kUsageError);
  EXPECT_EQ(Parse({"--help", "--ticks", "1", "--ticks", "2"}).outcome, Outcome::kUsageError);
}

// Help quotes the same limits the parser enforces, so changing one means changing both. The
// delay's default of 30 is told to the user here, while an ungiven delay stays unset in the parsed
// settings.
TEST(Options, TheHelpSaysHowOptionsMayBeShortenedAndEveryRange) {
  const std::string help = Parse({"--help"}).text;
  for (const char* said :
       {"--car for --carriers", "--seed=5", "(0 to 4294967295)", "(1 up)",
        "(0 to 65535, default 30)", "(1 to 100000000)", "(1 up, default 1000, with --stats)",
        "most 50 a second (1 up, with --record)", "(1 to 10000, default 10)",
        "(0 to 50000, default 300)", "auto, window, terminal or none (default auto)"}) {
    EXPECT_NE(help.find(said), std::string::npos) << said;
  }
}

// Paths are compared by where they lead, not by spelling: ./out is out, and /usr/../out is /out.
// Without this, two outputs could write over each other. The message names the options in a fixed
// order, snapshot, record, stats, whatever order they were typed in, and quotes the path of the
// second one named.
TEST(Options, OutputsThatNameOneFileAreABadCommandLine) {
  const struct {
    std::vector<const char*> args;
    const char* message;
  } cases[] = {
      {{"--stats", "same", "--record", "same"},
       "colony: --record and --stats name the same file, 'same' (see --help)"},
      {{"--snapshot", "out", "--stats", "./out"},
       "colony: --snapshot and --stats name the same file, './out' (see --help)"},
      {{"--record", "/usr/../out", "--snapshot", "/out"},
       "colony: --snapshot and --record name the same file, '/usr/../out' (see --help)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const ParsedOptions parsed = Parse(c.args);
    EXPECT_EQ(parsed.outcome, Outcome::kUsageError);
    EXPECT_EQ(parsed.text, c.message);
  }
  EXPECT_EQ(Parse({"--stats", "a.csv", "--record", "a.gif", "--snapshot", "a.png"}).outcome,
            Outcome::kRun);
}

TEST(Options, C1ControlsAreEscapedAndOtherTextKept) {
  // Some literals are split because a hex escape in C++ takes in all the hex digits that follow:
  // '\x9b' directly before '2J' would be read as \x9b2.
  const struct {
    const char* value;
    const char* shown;
  } cases[] = {
      {"\xc2\x9b"
       "2J",
       "\\u009b2J"},  // CSI, as UTF-8
      {"\x9b"
       "2J",
       "\\x9b2J"},  // CSI, as one byte
      {"\xc2\x80\xc2\x9f", "\\u0080\\u009f"},
      {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},  // é and €: their bytes 0x82 stay
      {"caf\xe9", "caf\xe9"},                                    // Latin-1 é, no control
      {"\x7f\x1b", "\\x7f\\x1b"},
      {"a\xe2\x80\xae"
       "b\xe2\x81\xa6"
       "c\xe2\x80\x8f",
       "a\\u202eb\\u2066c\\u200f"},                     // direction
      {"\xd8\x9c\xe2\x80\x94", "\\u061c\xe2\x80\x94"},  // the Arabic mark; a dash stays
  };
  for (const auto& c : cases) {
    // The trace uses the escaped form, so a failing row does not send raw control bytes to the
    // test log.
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(Parse({"--display", c.value}).text,
              std::string("colony: --display takes auto, window, terminal or none, not '") +
                  c.shown + "' (see --help)");
  }
}

}  // namespace

namespace {

// A start must keep 10 cells from each edge, so x runs from 10 to width - 11 and y from 10 to
// height - 11. On 320x200 the far corner is 309,189 and on 8192x8192 it is 8181,8181. The smallest
// field, 24x24, leaves only 10 to 13 each way.
TEST(Options, TheFieldAndTheStart) {
  const ParsedOptions none = Parse({});
  EXPECT_EQ(none.settings.field_width, 320);
  EXPECT_EQ(none.settings.field_height, 200);
  EXPECT_FALSE(none.colony.start.random);
  EXPECT_EQ(none.colony.start.x, 100);
  EXPECT_EQ(none.colony.start.y, 100);
  const struct {
    std::vector<const char*> args;
    std::uint16_t width, height;
    bool random;
    std::int16_t x, y;
  } cases[] = {
      {{"--field", "640x400"}, 640, 400, false, 100, 100},
      {{"--field=24x24", "--start", "13,10"}, 24, 24, false, 13, 10},
      {{"--field", "8192x8192", "--start", "8181,8181"}, 8192, 8192, false, 8181, 8181},
      {{"--start", "random"}, 320, 200, true, 100, 100},
      {{"--fi", "320x200", "--star", "309,189"}, 320, 200, false, 309, 189},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const ParsedOptions parsed = Parse(c.args);
    ASSERT_EQ(parsed.outcome, Outcome::kRun) << parsed.text;
    EXPECT_EQ(parsed.settings.field_width, c.width);
    EXPECT_EQ(parsed.settings.field_height, c.height);
    EXPECT_EQ(parsed.colony.start.random, c.random);
    // With a random start the point is not checked; the 100, 100 in that row only fills the
    // columns.
    if (!c.random) {
      EXPECT_EQ(parsed.colony.start.x, c.x);
      EXPECT_EQ(parsed.colony.start.y, c.y);
    }
  }
}

// The counts' ranges grow with the field, and a GIF's sides stay in 16 bits.
TEST(Options, TheFieldSetsTheRangesAndItsValuesAreChecked) {
  // --loads 200001 before --field is judged by the larger field, so ranges are applied after all
  // words are read. A 100x100 field alone fails because the default start 100,100 falls outside 10
  // to 89, and the message asks for --start since none was typed. In the GIF row, 8 times 8192
  // gives a width of 65536, and the height is six fifths of that, 78643 rounded down. At scale 6
  // the same sums give 49152 by 58982, which fits.
  const struct {
    std::vector<const char*> args;
    const char* message;  // nullptr: taken
  } cases[] = {
      {{"--field", "640x400", "--carriers", "40000", "--loads", "200000"}, nullptr},
      {{"--field", "8192x8192", "--carriers", "65535", "--loads", "52428800"}, nullptr},
      {{"--field", "100x100", "--carriers", "10000", "--loads", "50000", "--start", "50,50"},
       nullptr},
      {{"--field", "8192x8192", "--record", "r.gif", "--record-scale", "6"}, nullptr},
      {{"--field", "640x400", "--carriers", "40001"},
       "colony: --carriers takes a whole number from 1 to 40000 on this field, not '40001' (see "
       "--help)"},
      {{"--loads", "200001", "--field", "640x400"},
       "colony: --loads takes a whole number from 0 to 200000 on this field, not '200001' (see "
       "--help)"},
      {{"--field", "8192x8192", "--carriers", "65536"},
       "colony: --carriers takes a whole number from 1 to 65535 on this field, not '65536' (see "
       "--help)"},
      {{"--field", "640"},
       "colony: --field takes a width and a height, as 640x400, each from 24 to 8192, not '640' "
       "(see --help)"},
      {{"--field", "23x100"},
       "colony: --field takes a width and a height, as 640x400, each from 24 to 8192, not "
       "'23x100' (see --help)"},
      {{"--field", "8193x100"},
       "colony: --field takes a width and a height, as 640x400, each from 24 to 8192, not "
       "'8193x100' (see --help)"},
      {{"--field", "640X400"},
       "colony: --field takes a width and a height, as 640x400, each from 24 to 8192, not "
       "'640X400' (see --help)"},
      {{"--field", "640x400x2"},
       "colony: --field takes a width and a height, as 640x400, each from 24 to 8192, not "
       "'640x400x2' (see --help)"},
      {{"--start", "60"},
       "colony: --start takes a point, as 60,40, or random, not '60' (see --help)"},
      {{"--start", "-5,5"},
       "colony: --start takes a point, as 60,40, or random, not '-5,5' (see --help)"},
      {{"--start", "9,100"},
       "colony: --start 9,100 lies outside the 320x200 field's bounds (10 to 309, 10 to 189) (see "
       "--help)"},
      {{"--field", "640x400", "--start", "100,390"},
       "colony: --start 100,390 lies outside the 640x400 field's bounds (10 to 629, 10 to 389) "
       "(see --help)"},
      {{"--field", "100x100"},
       "colony: the carriers' start 100,100 lies outside the 100x100 field's bounds (10 to 89, 10 "
       "to 89); give --start (see --help)"},
      {{"--field", "8192x8192", "--record", "r.gif", "--record-scale", "8"},
       "colony: --record-scale 8 makes frames of 65536x78643 on the 8192x8192 field, more than a "
       "GIF holds (65535 a side) (see --help)"},
  };
  for (const auto& c : cases) {
    // Accepted rows have no message to name them, so the trace falls back on the first option's
    // value, here the field size.
    SCOPED_TRACE(c.message ? c.message : c.args[1]);
    const ParsedOptions parsed = Parse(c.args);
    if (c.message == nullptr) {
      EXPECT_EQ(parsed.outcome, Outcome::kRun) << parsed.text;
    } else {
      EXPECT_EQ(parsed.outcome, Outcome::kUsageError);
      EXPECT_EQ(parsed.text, c.message);
    }
  }
}

}  // namespace
