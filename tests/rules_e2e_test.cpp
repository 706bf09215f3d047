// --rules, run as a user runs it: faithful is the program itself to the byte;
// conserving keeps every load in the report, the stats file and the figures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/watchers/stats_columns.h"
#include "support/process.h"
#include "support/pty.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ColonyBinary;
using testing_support::Headless;
using testing_support::Outcome;
using testing_support::ReadFile;
using testing_support::RunProgram;

// A folder of the test's own, removed with it.
class RulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = (fs::path(testing::TempDir()) / "colony-rules-XXXXXX").string();
    // mkdtemp writes its six letters over the X's in place, so it needs the string's own writable
    // buffer, and name holds the real path only after the call.
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    dir_ = name;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // The shared options go in front and a test's own list follows them in one piece; --delay 0
  // keeps a run of 300000 ticks from pausing between ticks.
  static Outcome Colony(std::vector<std::string> args) {
    args.insert(args.begin(), {"--display", "none", "--delay", "0"});
    return RunProgram(ColonyBinary(), args, Headless());
  }

  fs::path dir_;
};

// The rows of a stats file, without the header, as numbers where they are.
struct Row {
  // held counts the loaded carriers whether seen or hidden, carried the ones the pixels show, so
  // held is at least carried.
  int tick, census, ground, carried, held;
  std::string rules;
};

std::vector<Row> Rows(const std::string& csv) {
  std::vector<Row> rows;
  std::istringstream lines(csv);
  std::string line;
  std::getline(lines, line);
  // The columns before loads_placed are compared here; if that name is not found, find gives npos
  // and the whole header is compared instead.
  EXPECT_EQ(line.substr(0, line.find(",loads_placed")),
            "seed,carriers,loads,tick,census,ground,carried,heaps,heaps4,big_heaps,largest,"
            "mean_heap,rules,held,frozen,width,height");
  while (std::getline(lines, line)) {
    std::vector<std::string> cells;
    // getline takes off the LF alone, so the last character dropped here is the CR; left on, it
    // would stick to the last cell.
    std::istringstream fields(line.substr(0, line.size() - 1));
    for (std::string cell; std::getline(fields, cell, ',');) cells.push_back(cell);
    // The count is checked before number() indexes cells, which does no bounds check. A bad line
    // ends the reading, and the rows before it are still returned.
    if (cells.size() != platform::kStatsColumns.size()) {
      ADD_FAILURE() << "not " << platform::kStatsColumns.size() << " columns: " << line;
      break;
    }
    const auto number = [&cells](std::string_view name) {
      // stoi throws on an empty cell, so frozen, which may be empty, is not read through this.
      return std::stoi(cells[platform::StatsColumn(name)]);
    };
    rows.push_back({number("tick"), number("census"), number("ground"), number("carried"),
                    number("held"), cells[platform::StatsColumn("rules")]});
  }
  return rows;
}

int Reported(const Outcome& outcome) {
  EXPECT_THAT(outcome.out, testing::MatchesRegex("pocet nakladu: [0-9]+<\r\n"));
  // The prefix "pocet nakladu: " is 15 characters long and stoi stops at the '<', so "pocet
  // nakladu: 287<" gives 287.
  return std::stoi(outcome.out.substr(15));
}

TEST_F(RulesTest, FaithfulIsTheProgramWithoutTheOptionToTheByte) {
  const std::vector<std::string> run = {"--seed", "6", "--ticks", "30000", "--carriers", "50"};
  auto with = [&](const std::string& name, std::vector<std::string> extra) {
    std::vector<std::string> args = run;
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {"--snapshot", Path(name + ".png"), "--stats", Path(name + ".csv")});
    return Colony(args);
  };
  const Outcome plain = with("plain", {});
  const Outcome faithful = with("faithful", {"--rules", "faithful"});
  ASSERT_EQ(plain.exit_status, 0) << plain.err;
  EXPECT_EQ(faithful.exit_status, 0);
  EXPECT_EQ(faithful.out, plain.out);
  EXPECT_EQ(ReadFile(Path("faithful.png")), ReadFile(Path("plain.png")));
  EXPECT_EQ(ReadFile(Path("faithful.csv")), ReadFile(Path("plain.csv")));
}

TEST_F(RulesTest, ConservingEveryRowAndTheReportCountEveryLoad) {
  const struct {
    const char* carriers;
    const char* loads;
    const char* ticks;
    const char* every;
  } cases[] = {
      {"10", "300", "300000", "10000"},
      {"1000", "300", "3000", "10"},
      {"10000", "50000", "300", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.carriers) + " carriers, " + c.loads + " loads");
    const Outcome outcome =
        Colony({"--rules", "conserving", "--seed", "2", "--carriers", c.carriers, "--loads",
                c.loads, "--ticks", c.ticks, "--stats", Path("run.csv"), "--stats-every", c.every});
    ASSERT_EQ(outcome.exit_status, 0) << outcome.err;
    const auto rows = Rows(ReadFile(Path("run.csv")));
    ASSERT_GE(rows.size(), 2u);
    // The first row goes through the loop too: its census must equal both ground + held and ground
    // alone, so the checks also require that nothing is held at tick 0.
    const int at_start = rows[0].ground;
    for (const Row& row : rows) {
      SCOPED_TRACE("tick " + std::to_string(row.tick));
      EXPECT_EQ(row.rules, "conserving");
      // held is in the sum here, where the faithful rules add carried: a hidden load must be
      // counted, or the census would dip while it is covered.
      EXPECT_EQ(row.census, row.ground + row.held);
      EXPECT_EQ(row.census, at_start);
      EXPECT_GE(row.held, row.carried) << "a loaded carrier may hide under another";
    }
    EXPECT_EQ(Reported(outcome), at_start);
  }
}

TEST_F(RulesTest, FaithfulHeldCountsTheLoadedCarriersThePixelsHide) {
  // A thousand carriers pile up on one another: some loaded ones are hidden.
  const Outcome outcome = Colony({"--seed", "3", "--carriers", "1000", "--ticks", "2000", "--stats",
                                  Path("run.csv"), "--stats-every", "10"});
  ASSERT_EQ(outcome.exit_status, 0) << outcome.err;
  // The checks in the loop pass also when held equals carried in every row, so this flag makes
  // sure that at least one row really had a hidden load.
  bool hidden = false;
  for (const Row& row : Rows(ReadFile(Path("run.csv")))) {
    EXPECT_EQ(row.rules, "faithful");
    EXPECT_EQ(row.census, row.ground + row.carried) << "the pixels' count, as the report's";
    EXPECT_GE(row.held, row.carried);
    hidden = hidden || row.held > row.carried;
  }
  EXPECT_TRUE(hidden);
}

TEST_F(RulesTest, TheLiveFiguresSayTheRulesWhenConserving) {
  testing_support::PtySession pty(160, 60);
  // The text awaited below has a character outside ASCII, hence a UTF-8 locale; LC_ALL gets no
  // value because it would override LANG.
  pty.Start(ColonyBinary(), {"-i", "--rules", "conserving", "--seed", "5", "--rate", "1000"},
            {{"TERM", "xterm"},
             {"LANG", "C.UTF-8"},
             {"LC_ALL", std::nullopt},
             {"DISPLAY", std::nullopt},
             {"WAYLAND_DISPLAY", std::nullopt}});
  ASSERT_TRUE(pty.ReadUntil(" heaps \u00b7 conserving")) << pty.output();
  pty.Type("q");
  const Outcome outcome = pty.Wait();
  EXPECT_EQ(outcome.exit_status, 0);
}

}  // namespace
