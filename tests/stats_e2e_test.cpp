// The heap statistics file, the number of carriers and loads, and the progress
// line of long invisible runs, run as a user runs them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <csignal>
#include <sstream>

#include "platform/watchers/stats_columns.h"
#include "support/process.h"
#include "support/pty.h"
#include "support/screen.h"
#include "support/test_folder.h"

namespace {

using testing_support::ColonyBinary;
using testing_support::Outcome;
using testing_support::ReadFile;
using testing_support::RunOptions;
using testing_support::RunProgram;

// The header as the tools expect it (tests/tools/test_columns.py holds the
// two lists together); the columns are read by name from here on.
constexpr char kHeader[] =
    "seed,carriers,loads,tick,census,ground,carried,heaps,heaps4,big_heaps,largest,mean_heap,"
    "rules,held,frozen,width,height,loads_placed,start,stats_every,ticks,end_when_frozen,version,"
    "commit\r\n";
constexpr std::size_t kStatsWidth = platform::kStatsColumns.size();

// The lookup goes by name, so a column moved or added in kStatsColumns takes the checks with it
// and the tests here need no column numbers.
constexpr std::size_t Column(std::string_view name) {
  return platform::StatsColumn(name);
}

using testing_support::Headless;

Outcome Colony(std::vector<std::string> args, RunOptions options = Headless()) {
  args.insert(args.begin(), {"--display", "none", "--delay", "0"});
  return RunProgram(ColonyBinary(), args, options);
}

// The name is appended with no separator, so TestFolder() has to end in one for the file to lie
// inside it. The names are fixed: cases of a loop that use one name write over the file of the
// case before.
std::string Temp(const std::string& name) {
  return testing_support::TestFolder() + "colony-stats-" + name;
}

// The file with the columns ticks and end_when_frozen emptied: what runs
// that end at one tick by different options share.
std::string WithoutHowMade(const std::string& csv) {
  std::string out;
  std::istringstream lines(csv);
  for (std::string line; std::getline(lines, line);) {
    std::size_t column = 0;
    // at may equal line.size(), because a line that ends in a comma has one more, empty cell
    // there. After the last cell at becomes size + 1 and the loop ends.
    for (std::size_t at = 0; at <= line.size(); ++column) {
      std::size_t end = line.find(',', at);
      if (end == std::string::npos) end = line.size();
      const bool made = column == Column("ticks") || column == Column("end_when_frozen");
      // The cell is dropped but its comma stays, so the later columns keep their places: with the
      // second column chosen, "a,b,c" becomes "a,,c". The header goes through the same loop and
      // loses the two names.
      out += made ? std::string_view() : std::string_view(line).substr(at, end - at);
      out += end < line.size() ? "," : "\n";
      at = end + 1;
    }
  }
  return out;
}

std::vector<std::vector<std::string>> Rows(const std::string& csv) {
  // rows[0] will be the header and the data begins at rows[1], the row of tick 0, which is why the
  // tests count one row more and start their loops at 1.
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(csv);
  std::string line;
  while (std::getline(lines, line)) {
    EXPECT_TRUE(!line.empty() && line.back() == '\r') << "each line ends in CR LF";
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    std::istringstream cells(line);
    std::string cell;
    while (std::getline(cells, cell, ',')) fields.push_back(cell);
    rows.push_back(fields);
  }
  return rows;
}

// The files in testing_support::TestFolder() whose names hold part.
std::vector<std::string> TempFilesNamed(const std::string& part) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(testing_support::TestFolder().c_str())) {
    while (dirent* entry = readdir(dir)) {
      if (std::string(entry->d_name).find(part) != std::string::npos)
        names.push_back(entry->d_name);
    }
    closedir(dir);
  }
  return names;
}

// The loads left as the report line gives them.
std::string Reported(const Outcome& outcome) {
  const std::string prefix = "pocet nakladu: ";
  EXPECT_THAT(outcome.out, testing::MatchesRegex("pocet nakladu: [0-9]+<\r\n"));
  return outcome.out.substr(prefix.size(), outcome.out.find('<') - prefix.size());
}

TEST(StatsFile, RowsAtTickZeroEveryKTicksAndAtTheEnd) {
  const struct {
    const char* ticks;
    std::vector<std::string> sampled;
  } cases[] = {
      {"2500", {"0", "1000", "2000", "2500"}},
      {"3000", {"0", "1000", "2000", "3000"}},  // the end was sampled already
      {"1", {"0", "1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ticks);
    const std::string path = Temp("rows.csv");
    const Outcome outcome =
        Colony({"--seed", "3", "--ticks", c.ticks, "--stats", path, "--stats-every", "1000"});
    ASSERT_EQ(outcome.exit_status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    const std::string csv = ReadFile(path);
    // sizeof counts the closing NUL too, so one is taken off; the CR LF at the end of kHeader is
    // compared as well.
    EXPECT_EQ(csv.substr(0, sizeof kHeader - 1), kHeader);
    const auto rows = Rows(csv);
    ASSERT_EQ(rows.size(), c.sampled.size() + 1);
    for (std::size_t i = 0; i < c.sampled.size(); ++i) {
      const auto& row = rows[i + 1];
      // This check is fatal because the lookups below index the row without bounds checks.
      ASSERT_EQ(row.size(), kStatsWidth);
      EXPECT_EQ(row[Column("seed")], "3");
      EXPECT_EQ(row[Column("carriers")], "10");
      EXPECT_EQ(row[Column("loads")], "300");
      EXPECT_EQ(row[Column("tick")], c.sampled[i]);
      EXPECT_EQ(std::stoi(row[Column("census")]),
                std::stoi(row[Column("ground")]) + std::stoi(row[Column("carried")]))
          << "census";
      EXPECT_THAT(row[Column("mean_heap")], testing::MatchesRegex("[0-9]+\\.[0-9][0-9]"));
      EXPECT_EQ(row[Column("rules")], "faithful");
      EXPECT_GE(std::stoi(row[Column("held")]), std::stoi(row[Column("carried")]))
          << "held: seen or hidden";
      EXPECT_EQ(row[Column("width")] + "x" + row[Column("height")], "320x200") << "the field";
      // loads_placed stays the same for the whole run, so a later row is compared with the ground
      // of tick 0 and not with its own, which can change as loads are carried about.
      EXPECT_EQ(row[Column("loads_placed")], rows[1][Column("ground")]) << "lying at tick 0";
      EXPECT_EQ(row[Column("start")], "100:100");
      EXPECT_EQ(row[Column("stats_every")], "1000");
      EXPECT_EQ(row[Column("ticks")], c.ticks);
      EXPECT_EQ(row[Column("end_when_frozen")], "0");
    }
    EXPECT_EQ(rows.back()[Column("census")], Reported(outcome))
        << "the last census is the report's";
  }
}

TEST(StatsFile, RowsNADecadeAreEvenlySpacedInLogTimeEachTickOnce) {
  const struct {
    const char* every;
    const char* ticks;
    // With N a decade the ticks are 10^(k/N), rounded: for 3/decade 10^(1/3) = 2.15 gives 2,
    // 10^(2/3) = 4.64 gives 5 and 10^(4/3) = 21.5 gives 22. At 20/decade the first four values, 1
    // to 1.41, all round to 1, which must still appear once.
    std::vector<std::string> sampled;
  } cases[] = {
      {"3/decade", "1000", {"0", "1", "2", "5", "10", "22", "46", "100", "215", "464", "1000"}},
      {"1/decade", "2500", {"0", "1", "10", "100", "1000", "2500"}},
      {"20/decade", "3", {"0", "1", "2", "3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.every);
    const std::string path = Temp("log.csv");
    const Outcome outcome =
        Colony({"--seed", "3", "--ticks", c.ticks, "--stats", path, "--stats-every", c.every});
    ASSERT_EQ(outcome.exit_status, 0) << outcome.err;
    const auto rows = Rows(ReadFile(path));
    std::vector<std::string> ticks;
    for (std::size_t i = 1; i < rows.size(); ++i) ticks.push_back(rows[i][Column("tick")]);
    EXPECT_EQ(ticks, c.sampled);
  }
}

// Seed 11, one carrier among 3001 loads, freezes within a thousand ticks
// (frozen_test.cpp checks the tick against every state hashed).
TEST(StatsFile, AFrozenRunEndsAsIfItsTicksWereDoneInTheStateItRepeatsFrom) {
  // A row for every tick shows exactly where the frozen column is first filled, and gives the loop
  // below rows from before and after that point to compare.
  const std::vector<std::string> run = {"--seed",  "11",   "--carriers",    "1",
                                        "--loads", "3000", "--stats-every", "1"};
  const auto with = [&run](std::vector<std::string> more) {
    more.insert(more.begin(), run.begin(), run.end());
    return more;
  };
  const Outcome ended = Colony(with({"--ticks", "100000", "--end-when-frozen", "--stats",
                                     Temp("ended.csv"), "--snapshot", Temp("ended.png")}));
  ASSERT_EQ(ended.exit_status, 0) << ended.err;
  const auto rows = Rows(ReadFile(Temp("ended.csv")));
  ASSERT_GE(rows.size(), 3u);
  ASSERT_EQ(rows.back().size(), kStatsWidth);
  const std::string since = rows.back()[Column("frozen")];
  ASSERT_FALSE(since.empty()) << "the last row says the run is frozen";
  const std::string end = rows.back()[Column("tick")];
  // since is the earlier tick whose state came back, end the tick at which the run stopped. An end
  // below 100000 shows that the option cut the run short.
  EXPECT_LT(std::stoul(since), std::stoul(end));
  EXPECT_LT(std::stoul(end), 100000u);
  // Empty until found, then the same tick in every row.
  bool found = false;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), kStatsWidth) << "tick " << rows[i][Column("tick")];
    // Once set, found stays set, so an empty cell in a later row is still compared with since and
    // fails.
    found = found || !rows[i][Column("frozen")].empty();
    if (found) {
      EXPECT_EQ(rows[i][Column("frozen")], since);
    }
  }
  EXPECT_EQ(rows.back()[Column("census")], Reported(ended));

  // As if its ticks were done: the same files and report as the run told to
  // end at that tick.
  const Outcome told =
      Colony(with({"--ticks", end, "--stats", Temp("told.csv"), "--snapshot", Temp("told.png")}));
  EXPECT_EQ(told.out, ended.out);
  // The two runs were given different ticks, and one of them --end-when-frozen, so those two
  // columns must differ and are emptied. The frozen column is still compared: the repeat has to be
  // found without the option too.
  EXPECT_EQ(WithoutHowMade(ReadFile(Temp("told.csv"))),
            WithoutHowMade(ReadFile(Temp("ended.csv"))));
  EXPECT_EQ(ReadFile(Temp("told.png")), ReadFile(Temp("ended.png")));

  // Its field is the one of the tick it repeats from, which is not yet
  // found frozen there.
  const Outcome at_since = Colony(
      with({"--ticks", since, "--stats", Temp("since.csv"), "--snapshot", Temp("since.png")}));
  EXPECT_EQ(at_since.out, ended.out);
  EXPECT_EQ(ReadFile(Temp("since.png")), ReadFile(Temp("ended.png")));
  // A repeat can be seen only when the state comes back, which is later than since, so a run that
  // stops at since leaves the cell empty.
  EXPECT_EQ(Rows(ReadFile(Temp("since.csv"))).back()[Column("frozen")], "");
}

TEST(StatsFile, TheSeedIsTheOneUsedAlsoFromTheClock) {
  // No --seed is given, so the program picks one; the second run can be relied on to match only if
  // the seed column holds the very value used.
  const Outcome clocked = Colony({"--ticks", "2000", "--stats", Temp("clock.csv")});
  ASSERT_EQ(clocked.exit_status, 0);
  const std::string seed = Rows(ReadFile(Temp("clock.csv")))[1][Column("seed")];
  const Outcome seeded = Colony({"--ticks", "2000", "--seed", seed, "--stats", Temp("seeded.csv")});
  EXPECT_EQ(seeded.out, clocked.out);
  EXPECT_EQ(ReadFile(Temp("seeded.csv")), ReadFile(Temp("clock.csv")));
}

TEST(StatsFile, AFileThatCannotBeWrittenFailsAfterTheReportAndLeavesNothing) {
  const std::string old_path = Temp("kept.csv");
  // A complete file is put there first, so that the failing run has something to lose; its bytes
  // are read before the path is used again.
  ASSERT_EQ(Colony({"--ticks", "1", "--seed", "1", "--stats", old_path}).exit_status, 0);
  const std::string old_bytes = ReadFile(old_path);
  const struct {
    const char* what;
    std::string command;
    std::string path;
    const char* reason;
  } cases[] = {
      // A file that cannot be opened is said before the run (outputs_e2e_test.cpp).
      {"a full device", "", "/dev/full", "No space left on device"},
      // Rows beyond a file-size limit of 8 KiB: an old file stays as it was.
      {"too large", "ulimit -f 16; ", old_path, "File too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The shell sets the limit and the program inherits it through exec, taking the shell's place,
    // so the status read is its own. One row in 10 of 20000 ticks makes 2001 rows of 24 columns,
    // about 50 KB in commas and line ends alone, far past the limit.
    const std::string run = c.command + "exec " + ColonyBinary() +
                            " --display none --delay 0 --ticks 20000 --stats-every 10 --stats " +
                            c.path;
    const Outcome outcome = RunProgram("/bin/sh", {"-c", run}, Headless());
    // Writing past a file-size limit raises SIGXFSZ, which by default kills the process; to end
    // with 73 and a message the program has to outlive it.
    EXPECT_EQ(outcome.exit_status, 73);
    // The call is made for its check alone: the report line must be there in spite of the failure.
    Reported(outcome);
    EXPECT_EQ(outcome.err, "colony: cannot write stats " + c.path + ": " + c.reason + "\n");
  }
  EXPECT_EQ(ReadFile(old_path), old_bytes);
  // The dots on both sides keep the old file itself from matching: "colony-stats-kept.csv" has
  // neither.
  EXPECT_THAT(TempFilesNamed(".colony-stats-kept.csv."), testing::IsEmpty()) << "a temporary left";
}

TEST(StatsFile, ABreakStillWritesWhatWasSeen) {
  const std::string path = Temp("break.csv");
  testing_support::RunningProgram program(
      ColonyBinary(), {"--display", "none", "--delay", "1", "--stats", path, "--stats-every", "1"},
      Headless());
  // Until the handler is in place SIGINT would kill the process by default, with no file written.
  // No --ticks is given, so it is the signal that has to end the run.
  ASSERT_TRUE(program.WaitUntilCatching(SIGINT));
  program.Signal(SIGINT);
  const Outcome outcome = program.Wait();
  EXPECT_EQ(outcome.exit_status, 255);
  EXPECT_EQ(outcome.out, "^C\r\n");
  EXPECT_EQ(outcome.err, "");
  const auto rows = Rows(ReadFile(path));
  // How many ticks pass before the signal depends on timing, so the test counts on no more than
  // the header and the row of tick 0.
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[1][Column("tick")], "0");
}

TEST(CarriersAndLoads, TheDefaultsGivenAreTheFaithfulRun) {
  const Outcome plain = Colony({"--seed", "4", "--ticks", "5000", "--snapshot", Temp("plain.png")});
  const Outcome given = Colony({"--seed", "4", "--ticks", "5000", "--carriers", "10", "--loads",
                                "300", "--snapshot", Temp("given.png")});
  EXPECT_EQ(plain.exit_status, 0);
  EXPECT_EQ(given.out, plain.out);
  EXPECT_EQ(ReadFile(Temp("given.png")), ReadFile(Temp("plain.png")));
}

TEST(CarriersAndLoads, TheNumbersReachTheFieldAndTheStats) {
  const struct {
    const char* carriers;
    const char* loads;
  } cases[] = {{"1", "0"}, {"10000", "50000"}, {"37", "1000"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.carriers) + " carriers, " + c.loads + " loads");
    const std::string path = Temp("numbers.csv");
    const Outcome outcome = Colony({"--seed", "8", "--ticks", "3", "--carriers", c.carriers,
                                    "--loads", c.loads, "--stats", path});
    ASSERT_EQ(outcome.exit_status, 0) << outcome.err;
    const auto rows = Rows(ReadFile(path));
    // These are the header, tick 0 and tick 3; the default interval of 1000 adds nothing in
    // between.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1][Column("carriers")], c.carriers);
    EXPECT_EQ(rows[1][Column("loads")], c.loads);
    // At most loads + 1 placements; the carriers' start image covers one.
    const int ground = std::stoi(rows[1][Column("ground")]);
    EXPECT_LE(ground, std::stoi(c.loads) + 1);
    // Fewer loads may lie there than were asked for, so the test takes a range: 1000 loads must
    // give 500 to 1001, and 0 loads must give 0 or 1.
    EXPECT_GE(ground, std::stoi(c.loads) == 0 ? 0 : std::stoi(c.loads) / 2);
    for (std::size_t i = 1; i < rows.size(); ++i)
      EXPECT_EQ(rows[i][Column("loads_placed")], rows[1][Column("ground")]) << "lying at tick 0";
  }
}

// Each option that shapes a run is in every row, so that files merged from
// many runs still say how each was made.
TEST(StatsFile, EveryRowSaysHowTheRunWasMade) {
  const Outcome version = RunProgram(ColonyBinary(), {"--version"}, Headless());
  const std::string said = version.out.substr(0, version.out.find('\n'));
  // "commit " is 7 characters long. The text taken runs to the end of the output, newline
  // included, which is why a newline is added to the cell when the two are compared.
  const std::string commit = version.out.substr(version.out.find("commit ") + 7);
  const struct {
    std::vector<std::string> options;
    // These are the values as the file spells them: "40,20" on the command line is "40:20" in the
    // row, since a comma would split the cell in two.
    std::string start, every, ticks, frozen;
  } cases[] = {
      {{"--ticks", "30"}, "100:100", "1000", "30", "0"},
      {{"--ticks", "30", "--start", "random", "--stats-every", "3/decade"},
       "random",
       "3/decade",
       "30",
       "0"},
      {{"--ticks", "7", "--start", "40,20", "--stats-every", "2", "--end-when-frozen"},
       "40:20",
       "2",
       "7",
       "1"},
      {{"--ticks", "12", "--rules", "conserving", "--loads", "3000", "--carriers", "3"},
       "100:100",
       "1000",
       "12",
       "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options[1] + " " + c.start + " " + c.every);
    const std::string path = Temp("made.csv");
    std::vector<std::string> options = c.options;
    options.insert(options.end(), {"--seed", "9", "--stats", path});
    ASSERT_EQ(Colony(options).exit_status, 0);
    const auto rows = Rows(ReadFile(path));
    ASSERT_GE(rows.size(), 3u);
    for (std::size_t i = 1; i < rows.size(); ++i) {
      const auto& row = rows[i];
      ASSERT_EQ(row.size(), kStatsWidth);
      EXPECT_EQ(row[Column("start")], c.start);
      EXPECT_EQ(row[Column("stats_every")], c.every);
      EXPECT_EQ(row[Column("ticks")], c.ticks);
      EXPECT_EQ(row[Column("end_when_frozen")], c.frozen);
      EXPECT_EQ("colony " + row[Column("version")], said);
      EXPECT_EQ(row[Column("commit")] + "\n", commit);
      // Loads held at tick 0 count as placed too, so the sum is taken from the first row; the
      // tests with the default start compare with ground alone.
      EXPECT_EQ(row[Column("loads_placed")], std::to_string(std::stoi(rows[1][Column("ground")]) +
                                                            std::stoi(rows[1][Column("held")])));
    }
  }
}

TEST(ProgressLine, NothingWhenStandardErrorIsNoTerminal) {
  // Long enough for a line to be due, were standard error a terminal.
  const Outcome outcome = RunProgram(
      ColonyBinary(), {"--display", "none", "--ticks", "1200", "--delay", "1"}, Headless());
  EXPECT_EQ(outcome.exit_status, 0);
  // 1200 ticks with a delay of 1 ms take over a second, yet nothing may be written, as standard
  // error is captured here and is no terminal.
  EXPECT_EQ(outcome.err, "");
}

TEST(ProgressLine, OnATerminalItShowsProgressAndIsErasedAtTheEnd) {
  const struct {
    const char* what;
    bool by_break;
    int status;
    // This is the text after the erased line. A terminal turns LF into CR LF on output, so a CR LF
    // from the program can arrive with two CRs, and \r+ takes one or more.
    const char* after;
  } cases[] = {
      {"a key", false, 0, "pocet nakladu: [0-9]+<\r+\n"},
      {"a break", true, 255, "\\^C\r+\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::PtySession pty(80, 24);
    // At 1 ms a tick 100000000 ticks take more than 27 hours, so within the test the run ends by
    // the key or the signal and not by its tick count.
    pty.Start(ColonyBinary(), {"--display", "none", "--delay", "1", "--ticks", "100000000"},
              {{"TERM", "xterm"}, {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}});
    ASSERT_TRUE(pty.ReadUntil("ticks/s", 60'000)) << pty.output();
    ASSERT_TRUE(pty.ReadUntil(" left", 60'000)) << pty.output();
    // Grouped for reading: "1,234 of 100,000,000 ticks, 1,000 ticks/s, 1:05 left".
    EXPECT_THAT(pty.output(),
                testing::ContainsRegex("\r[0-9]{1,3}(,[0-9]{3})* of 100,000,000 ticks, "
                                       "[0-9]{1,3}(,[0-9]{3})* ticks/s, [0-9:]+( s)? left"));
    if (c.by_break)
      pty.Signal(SIGINT);
    else
      pty.Type("q");
    const Outcome outcome = pty.Wait();
    EXPECT_EQ(outcome.exit_status, c.status);
    // CR goes back to the first column and ESC [ K erases to the end of the line. The last such
    // sequence is sought and skipped, 4 characters in all; what follows must match as a whole, so
    // progress text written after it would fail.
    const auto erased = outcome.out.rfind("\r\x1b[K");
    ASSERT_NE(erased, std::string::npos) << outcome.out;
    EXPECT_THAT(outcome.out.substr(erased + 4), testing::MatchesRegex(c.after)) << "a clean line";
  }
}

// In a terminal narrower than the line, the line is cut to fit: a line that
// wrapped would leave its first rows behind each time it is written again.
TEST(ProgressLine, InANarrowTerminalItStaysOnOneRow) {
  // "1,234 of 100,000,000 ticks," alone is 27 characters long, so the rate and the time left
  // cannot fit in 30 columns and the line has to be cut.
  constexpr int kColumns = 30, kRows = 8;
  testing_support::PtySession pty(kColumns, kRows);
  pty.Start(ColonyBinary(), {"--display", "none", "--delay", "1", "--ticks", "100000000"},
            {{"TERM", "xterm"}, {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}});
  // Three lines shown, each over the last.
  ASSERT_TRUE(pty.ReadUntilOutput(
      [](const std::string& output) { return std::count(output.begin(), output.end(), '\r') >= 3; },
      60'000))
      << pty.output();
  // Replaying the output on a screen of the same size shows where the text ends up, wrapped rows
  // included, which the raw bytes do not tell.
  testing_support::Screen screen(kColumns, kRows);
  screen.Feed(pty.output());
  // A wrapped line would spill into row 1 or lower, so the rows below the first must be blank.
  for (int y = 1; y < kRows; ++y) EXPECT_THAT(screen.Row(y), testing::MatchesRegex(" *")) << y;
  EXPECT_THAT(screen.Row(0), testing::MatchesRegex("[0-9,]+ of 100,000,000 ticks.*"));
  pty.Type("q");
  EXPECT_EQ(pty.Wait().exit_status, 0);
}

}  // namespace
