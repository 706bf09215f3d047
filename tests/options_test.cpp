#include "main/options.h"

#include <gtest/gtest.h>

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
  EXPECT_NE(Parse({"--help"}).text.find("--snapshot"), std::string::npos);
}

}  // namespace
