// The built program, run as a user runs it: exact bytes and exit statuses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/golden.h"
#include "support/png_file.h"
#include "support/process.h"
#include "support/test_folder.h"

namespace {

using testing_support::ColonyBinary;
using testing_support::Outcome;
using testing_support::ReadFile;
using testing_support::RunOptions;
using testing_support::RunProgram;

// These are exact bytes: the line ends in "\r\n", whereas the program's messages on standard error
// end in "\n" alone. Tests compare the whole of standard output with it, so one byte more or less
// fails them.
constexpr char kNotInitialized[] = "BGI Error: Graphics not initialized (use InitGraph)\r\n";

using testing_support::Headless;

// Runs the program to its end and hands back its exit status and both output streams. The options
// pass through Headless first, and the tests rely on the child seeing no display: the first one
// expects the message that neither DISPLAY nor WAYLAND_DISPLAY is set.
Outcome Colony(const std::vector<std::string>& args, const RunOptions& options = {}) {
  return RunProgram(ColonyBinary(), args, Headless(options));
}

// Joins a path and creates nothing. The name is the only thing that keeps one test's files from
// another's, so each test needs names of its own.
std::string Temp(const std::string& name) {
  return testing_support::TestFolder() + "colony-e2e-" + name;
}

// Standard output keeps exactly the failure line; standard error says why.
TEST(EndToEnd, WithNoSurfaceToOpenTheFirstPixelFails) {
  constexpr char kNoDisplay[] = "no display reachable (neither DISPLAY nor WAYLAND_DISPLAY is set)";
  constexpr char kNoTerminal[] = "not a terminal (standard input and output must both be one)";
  // Starts with its own "; " because it is appended directly to the last cause, whichever that is.
  constexpr char kOtherViews[] =
      "; without a display, --display terminal draws the run in a terminal and --display none "
      "runs it unseen";
  // Causes stand in a fixed order, display before terminal. No arguments must give the same text
  // as `auto`; `window` asks for one view alone, so the terminal's cause must not appear there.
  const struct {
    std::vector<std::string> args;
    std::string causes;
  } cases[] = {
      {{}, std::string(kNoDisplay) + "; " + kNoTerminal + kOtherViews},
      {{"--display", "auto"}, std::string(kNoDisplay) + "; " + kNoTerminal + kOtherViews},
      {{"--display", "window"}, kNoDisplay + std::string(kOtherViews)},
  };
  for (const auto& c : cases) {
    // The first case has no arguments, and back() on an empty vector is undefined, hence the test
    // for empty.
    SCOPED_TRACE(c.args.empty() ? "no arguments" : c.args.back());
    const Outcome outcome = Colony(c.args);
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_EQ(outcome.out, kNotInitialized);
    EXPECT_EQ(outcome.err, "colony: no surface could be opened: " + c.causes + "\n");
  }
}

// The terminal asked for with standard output going to a file: what to do
// instead, and nothing written into the file.
TEST(EndToEnd, TheTerminalAskedForWithOutputToAFileSaysWhatToDoAndWritesNothingThere) {
  const Outcome outcome = Colony({"--display", "terminal"});
  EXPECT_EQ(outcome.exit_status, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err,
            "colony: no surface could be opened: not a terminal (standard input and output must "
            "both be one); --display none runs it unseen, with only its report on standard "
            "output\n");
}

TEST(EndToEnd, ASeededRunRepeatsByteForByte) {
  // The list ends in --snapshot on purpose: each copy below adds its own path as that option's
  // value, so the two runs differ in nothing but the file they write.
  const std::vector<std::string> args = {"--display", "none",    "--seed", "5",         "--ticks",
                                         "300",       "--delay", "0",      "--snapshot"};
  auto first_args = args, second_args = args;
  first_args.push_back(Temp("first.png"));
  second_args.push_back(Temp("second.png"));
  const Outcome first = Colony(first_args);
  const Outcome second = Colony(second_args);
  EXPECT_EQ(first.exit_status, 0);
  // The first digit may not be 0, so a run that counted no loads fails here even if it repeats
  // perfectly.
  EXPECT_THAT(first.out, testing::MatchesRegex("pocet nakladu: [1-9][0-9]*<\r\n"));
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(first.out, second.out);
  const std::string picture = ReadFile(Temp("first.png"));
  // Two empty strings would compare equal, so the comparison below proves something only once the
  // picture is known to have bytes.
  EXPECT_FALSE(picture.empty());
  EXPECT_EQ(picture, ReadFile(Temp("second.png")));
}

TEST(EndToEnd, ASeededRunMatchesItsGoldenPicture) {
  const std::string path = Temp("golden.png");
  const Outcome outcome = Colony({"--display", "none", "--seed", "1", "--ticks", "100000",
                                  "--delay", "0", "--snapshot", path});
  ASSERT_EQ(outcome.exit_status, 0) << outcome.err;
  // The count, like the picture, belongs to seed 1 and 100000 ticks together. A change that adds,
  // drops or reorders random draws can move both, even where the rules look the same.
  EXPECT_EQ(outcome.out, "pocet nakladu: 293<\r\n");
  testing_support::ExpectPictureMatchesGolden(GOLDEN_PICTURE, path);
}

TEST(EndToEnd, AKeyOnStandardInputEndsTheRunAfterTheFirstTick) {
  const std::vector<std::string> common = {"--display", "none", "--seed",    "9",
                                           "--delay",   "0",    "--snapshot"};
  auto by_key = common, by_ticks = common;
  by_key.push_back(Temp("key.png"));
  by_ticks.push_back(Temp("ticks.png"));
  // The reference run: one tick by count. The other run has no --ticks, so it is the key alone
  // that ends it, and equal reports and pictures show that it ended after the same single tick.
  by_ticks.insert(by_ticks.end(), {"--ticks", "1"});
  const Outcome key = Colony(by_key, {.input = "q"});
  const Outcome ticks = Colony(by_ticks);
  EXPECT_EQ(key.exit_status, 0);
  EXPECT_EQ(key.out, ticks.out);
  EXPECT_EQ(ReadFile(Temp("key.png")), ReadFile(Temp("ticks.png")));
}

TEST(EndToEnd, ARateChangesThePaceNotTheRun) {
  const std::vector<std::string> common = {"--display", "none",  "--seed",    "2",
                                           "--ticks",   "20000", "--snapshot"};
  // As --snapshot comes last in the common part, each inserted list must begin with the path. The
  // pace options go in separately because --rate and --delay together are refused as bad
  // arguments.
  auto at_rate = common, flat_out = common;
  at_rate.insert(at_rate.end(), {Temp("rate.png"), "--rate", "100000"});
  flat_out.insert(flat_out.end(), {Temp("flat.png"), "--delay", "0"});
  const Outcome rate = Colony(at_rate);
  const Outcome flat = Colony(flat_out);
  EXPECT_EQ(rate.exit_status, 0);
  EXPECT_EQ(rate.out, flat.out);
  EXPECT_EQ(ReadFile(Temp("rate.png")), ReadFile(Temp("flat.png")));
}

// The column of the stats file named name, in its last row.
std::string LastRowField(const std::string& csv, const std::string& name) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(csv);
  for (std::string line; std::getline(lines, line);) {
    // getline cuts at "\n" and leaves a "\r" on the last cell. Kept, it would make the last
    // column's name "name\r", which no lookup would match.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string field; std::getline(cells, field, ',');) fields.push_back(field);
    rows.push_back(fields);
  }
  // Failures come back as text rather than as an assertion, so the caller's EXPECT_EQ prints the
  // reason in place of the value. A file with a header and no data row ends here.
  if (rows.size() < 2) return "no rows";
  const auto& header = rows.front();
  const auto column = std::find(header.begin(), header.end(), name) - header.begin();
  // find gives the header's length for an unknown name, which is past the end of a row of equal
  // length. A row can also be shorter than its header, since getline yields no cell after a
  // trailing comma: "20," under "tick,loads" has one cell, so column 1 is refused.
  if (static_cast<std::size_t>(column) >= rows.back().size()) return "no column " + name;
  return rows.back()[static_cast<std::size_t>(column)];
}

// The end of input is no key: the run goes on to --ticks. Were it one, the
// run would stop after its first tick and still report.
TEST(EndToEnd, TheEndOfStandardInputMeansNoMoreKeys) {
  const std::string stats = Temp("end-of-input.csv");
  // The interval of 1000 lies beyond the 20 ticks, so a last row at tick 20 must come from the end
  // of the run and not from the interval.
  const Outcome outcome = Colony({"--display", "none", "--ticks", "20", "--delay", "0", "--stats",
                                  stats, "--stats-every", "1000"},
                                 {.input = ""});
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_THAT(outcome.out, testing::StartsWith("pocet nakladu: "));
  EXPECT_EQ(LastRowField(ReadFile(stats), "tick"), "20");
}

TEST(EndToEnd, BadArgumentsAreOneLineOnStandardErrorAndStatusTwo) {
  // Several numbers sit one past a limit: 4294967296 follows the greatest seed, 4294967295. Others
  // are well formed but refused for their company: --record-every 5 without --record, --rate with
  // --delay, --interactive with no display.
  const std::vector<std::vector<std::string>> cases = {
      {"--ticks", "0"},
      {"--ticks", "many"},
      {"--seed", "-1"},
      {"--seed", "4294967296"},
      {"--delay", "65536"},
      {"--display", "printer"},
      {"--frobnicate"},
      {"stray"},
      {"--ticks"},
      {"--snapshot"},
      {"--record", ""},
      {"--record-every", "0"},
      {"--record-every", "x"},
      {"--record-every", "5"},
      {"--carriers", "0"},
      {"--carriers", "10001"},
      {"--carriers", "ten"},
      {"--loads", "50001"},
      {"--loads", "-1"},
      {"--stats-every", "0"},
      {"--stats-every", "x"},
      {"--stats", ""},
      {"--rate", "0"},
      {"--rate", "100000001"},
      {"--rate", "x"},
      {"--rate", "10", "--delay", "5"},
      {"--interactive", "--display", "none"},
  };
  for (const auto& args : cases) {
    // Shows the first and last argument, which is enough to tell the cases apart: the one with
    // --rate 10 --delay 5 appears as "--rate 5".
    SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args.back() : ""));
    const Outcome outcome = Colony(args);
    EXPECT_EQ(outcome.exit_status, 2);
    EXPECT_EQ(outcome.out, "");
    // MatchesRegex must match the whole text, and [^\n]* cannot cross a line end, so a second line
    // of any kind fails.
    EXPECT_THAT(outcome.err, testing::MatchesRegex("colony: [^\n]*\n"));
    // The message must name the first argument of the case. When adding a pair that conflicts, put
    // first the option that the message is sure to mention.
    EXPECT_NE(outcome.err.find(args.front()), std::string::npos) << outcome.err;
  }
}

TEST(EndToEnd, HelpAndVersion) {
  const Outcome help = Colony({"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_NE(help.out.find("--display"), std::string::npos);
  const Outcome version = Colony({"--version"});
  EXPECT_EQ(version.exit_status, 0);
  // The version and commit change with the build, so their shape is checked and not their value; a
  // build that knows no commit says "unknown".
  EXPECT_THAT(version.out, testing::MatchesRegex(
                               "colony [0-9.]+\nsource commit ([0-9a-f]+(-dirty)?|unknown)\n"));
}

TEST(EndToEnd, SigintIsTheBreakKey) {
  testing_support::RunningProgram program(ColonyBinary(), {"--display", "none", "--delay", "5"},
                                          Headless());
  // From the moment the break is caught, whether the ticks have begun or
  // not, the run ends after a whole tick with the break's "^C".
  ASSERT_TRUE(program.WaitUntilCatching(SIGINT));
  program.Signal(SIGINT);
  const Outcome outcome = program.Wait();
  EXPECT_EQ(outcome.exit_status, 255);
  EXPECT_EQ(outcome.out, "^C\r\n");
  EXPECT_EQ(outcome.err, "");
}

// Standard outputs that cannot be written, and what a write to each says.
struct FailingOutput {
  const char* what;
  RunOptions options;
  // The system's own text for the error, expected word for word at the end of the message.
  const char* reason;
};
// Each entry makes the write fail with a different error. A write to a pipe without a reader also
// raises SIGPIPE, whose default action ends the process, so the message and status expected for it
// can be met only if that signal does not kill the program.
const FailingOutput kFailingOutputs[] = {
    {"full", {.stdout_path = "/dev/full"}, "No space left on device"},
    {"closed", {.close_stdout = true}, "Bad file descriptor"},
    {"broken pipe", {.stdout_to_closed_pipe = true}, "Broken pipe"},
};

TEST(EndToEnd, AReportThatCannotBeWrittenIsAFailure) {
  const std::vector<std::string> args = {"--display", "none", "--ticks", "3", "--delay", "0"};
  for (const auto& c : kFailingOutputs) {
    SCOPED_TRACE(c.what);
    const Outcome outcome = Colony(args, c.options);
    // 74 stands for a failed standard output, apart from 73 for a snapshot that could not be
    // written and 2 for bad arguments.
    EXPECT_EQ(outcome.exit_status, 74);
    EXPECT_EQ(outcome.err,
              std::string("colony: cannot write to standard output: ") + c.reason + "\n");
  }
}

TEST(EndToEnd, HelpAndVersionIntoAnOutputThatFailsAreAFailure) {
  // Two flags on three outputs make six runs. These flags return without a simulation, so their
  // output needs the same check for failure as the report.
  for (const char* flag : {"--version", "--help"}) {
    for (const auto& c : kFailingOutputs) {
      SCOPED_TRACE(std::string(flag) + " " + c.what);
      const Outcome outcome = Colony({flag}, c.options);
      EXPECT_EQ(outcome.exit_status, 74);
      EXPECT_EQ(outcome.err,
                std::string("colony: cannot write to standard output: ") + c.reason + "\n");
    }
  }
}

TEST(EndToEnd, ControlCharactersInABadValueAreShownEscaped) {
  // Printed raw, the newline would split the one-line message and the escape sequence would clear
  // a terminal. In the literal, \x1b ends at "[" because that is no hex digit; a hex digit there
  // would be taken into the escape.
  const Outcome outcome = Colony({"--seed", "5\nX\x1b[2J"});
  EXPECT_EQ(outcome.exit_status, 2);
  EXPECT_EQ(outcome.err,
            "colony: --seed takes a whole number from 0 to 4294967295, not '5\\nX\\x1b[2J' (see "
            "--help)\n");
  const Outcome extras = Colony({"x", "y\rz"});
  EXPECT_EQ(extras.err, "colony: 'x' and 'y\\rz' were not expected (see --help)\n");
}

// Two outputs into one file would keep only one: refused before anything is
// written, also through a link to a file that does not exist yet.
TEST(EndToEnd, OutputsNamingOneFileAreRefusedAndNothingIsWritten) {
  // mkdtemp writes the chosen name over the six X's in place, so it needs the string's own buffer,
  // and folder holds the real path afterwards.
  std::string folder = Temp("same-XXXXXX");
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  // A relative target is resolved from the link's own folder, so the link leads to target.csv
  // beside it, which is never created.
  std::filesystem::create_symlink("target.csv", folder + "/link");
  // The pairs are the same spelling, a detour through "./", and a link against its target.
  // Comparing the paths as text would catch the first alone. Each is flag, path, flag, path, which
  // is why the trace shows elements 1 and 3.
  const std::vector<std::vector<std::string>> cases = {
      {"--stats", folder + "/run", "--record", folder + "/run"},
      {"--snapshot", folder + "/run", "--stats", folder + "/./run"},
      {"--snapshot", folder + "/link", "--stats", folder + "/target.csv"},
  };
  for (const auto& outputs : cases) {
    SCOPED_TRACE(outputs[1] + " " + outputs[3]);
    std::vector<std::string> args = {"--display", "none", "--ticks", "5", "--delay", "0"};
    args.insert(args.end(), outputs.begin(), outputs.end());
    const Outcome outcome = Colony(args);
    EXPECT_EQ(outcome.exit_status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_THAT(outcome.err, testing::MatchesRegex("colony: --[a-z]+ and --[a-z]+ name the same "
                                                   "file, '[^\n]*' \\(see --help\\)\n"));
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      left.push_back(entry.path().filename());
    }
    // The link made above must be all there is: an output opened too early, or a temporary, would
    // show up as another name.
    EXPECT_EQ(left, std::vector<std::string>{"link"});
  }
  std::filesystem::remove_all(folder);
}

// An input that never runs dry, as `cat /dev/zero |` can be, must not hold
// the break back while the waiting keys are dropped.
TEST(EndToEnd, ABreakEndsTheRunOnAnInputThatNeverRunsDry) {
  const int zeros = open("/dev/zero", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(zeros, 0);
  // The first tick's delay is long: the break and the keys arrive within it,
  // and both are acted on as it ends.
  testing_support::RunningProgram program(ColonyBinary(), {"--display", "none", "--delay", "2000"},
                                          Headless({.input_fd = zeros, .timeout_seconds = 60}));
  // The child was started by the constructor and reads through its own copy of the descriptor, so
  // the test can drop this one.
  close(zeros);
  ASSERT_TRUE(program.WaitUntilCatching(SIGINT));
  program.Signal(SIGINT);
  const Outcome outcome = program.Wait();
  EXPECT_EQ(outcome.exit_status, 255);
  EXPECT_EQ(outcome.out, "^C\r\n");
}

// A file-size limit, as a full disk, fails the write: the old snapshot stays
// whole, no temporary is left, and the run still reports.
TEST(EndToEnd, ASnapshotBeyondAFileSizeLimitLeavesTheOldOneWhole) {
  const std::string directory = Temp("fsize");
  // Files left by an earlier run would upset the count at the end, so the folder starts empty.
  std::filesystem::remove_all(directory);
  std::filesystem::create_directory(directory);
  const std::string path = directory + "/s.png";
  const std::vector<std::string> args = {"--display", "none", "--ticks",    "50",
                                         "--delay",   "0",    "--snapshot", path};
  ASSERT_EQ(Colony(args).exit_status, 0);
  const std::string good = ReadFile(path);
  // The limit below is 100 bytes. A snapshot that fitted within it would be written without error
  // and the test would prove nothing.
  ASSERT_GT(good.size(), 100u);
  // prlimit sets the limit on itself and then runs the program named after its options, which
  // inherits it. Going past the limit also raises SIGXFSZ, deadly by default, so "File too large"
  // can be reported only if the program outlives that signal.
  std::vector<std::string> limited = {"--fsize=100", ColonyBinary()};
  limited.insert(limited.end(), args.begin(), args.end());
  const Outcome outcome = RunProgram("/usr/bin/prlimit", limited, Headless());
  EXPECT_EQ(outcome.exit_status, 73);
  EXPECT_THAT(outcome.out, testing::MatchesRegex("pocet nakladu: [0-9]+<\r\n"));
  EXPECT_EQ(outcome.err, "colony: cannot write snapshot " + path + ": File too large\n");
  EXPECT_EQ(ReadFile(path), good);
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory)) ++files;
  EXPECT_EQ(files, 1) << "a temporary was left behind";
}

// What fails only as it is written (a full disk; one that cannot be opened is
// said before the run, outputs_e2e_test.cpp).
TEST(EndToEnd, ASnapshotThatCannotBeWrittenFailsAfterTheReport) {
  const Outcome outcome =
      Colony({"--display", "none", "--ticks", "3", "--delay", "0", "--snapshot", "/dev/full"});
  // The device opens without trouble and refuses the write, so the failure comes late: the report
  // is already complete, yet the status must still tell of the lost snapshot.
  EXPECT_EQ(outcome.exit_status, 73);
  EXPECT_THAT(outcome.out, testing::MatchesRegex("pocet nakladu: [0-9]+<\r\n"));
  EXPECT_EQ(outcome.err, "colony: cannot write snapshot /dev/full: No space left on device\n");
}

TEST(EndToEnd, NoMemoryForACarrierIsRuntimeError203) {
#ifdef COLONY_SANITIZED
  GTEST_SKIP() << "the sanitizers own operator new";
#else
  RunOptions options;
  // The library named by the build is loaded ahead of the others, so its allocation functions are
  // found first. The sanitizers bring their own, hence the skip above.
  options.env["LD_PRELOAD"] = NO_MEMORY_PRELOAD;
  const Outcome outcome = Colony({"--display", "none", "--ticks", "3", "--delay", "0"}, options);
  EXPECT_EQ(outcome.exit_status, 203);
  // The address depends on the build, so four hex digits on each side of the colon are all that is
  // asked. The error goes to standard output, and standard error must stay empty.
  EXPECT_THAT(outcome.out,
              testing::MatchesRegex("Runtime error 203 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n"));
  EXPECT_EQ(outcome.err, "");
#endif
}

}  // namespace
