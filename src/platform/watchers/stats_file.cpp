#include "platform/watchers/stats_file.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/files/atomic_file.h"
#include "platform/runtime/build_id.h"
#include "platform/runtime/colony_facts.h"
#include "platform/runtime/shown_text.h"
#include "platform/watchers/heap_stats.h"
#include "platform/watchers/stats_columns.h"

namespace platform {
namespace {

// The columns of many runs' files line up, so they concatenate into one table.
std::string Header() {
  std::string header;
  for (std::string_view name : kStatsColumns) (header += name) += ',';
  header.back() = '\r';
  return header += '\n';
}

// The rows of --stats-every N/decade after tick: those at the ticks nearest
// 10^(i/N), i = 0, 1, 2 ..., each tick once.
std::uint64_t NextInLogTime(std::uint64_t tick, std::uint16_t per_decade, std::uint64_t& step) {
  for (;; ++step) {
    const double at = std::round(std::pow(10.0, static_cast<double>(step) / per_decade));
    if (at >= 0x1p64) return kNoTick;
    if (static_cast<std::uint64_t>(at) > tick) return static_cast<std::uint64_t>(at);
  }
}

// Numbers are written with to_chars, which no locale changes.
void Append(std::string& row, std::uint64_t number) {
  char digits[24];
  row.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
  row += ',';
}

// How the run was made, the columns after loads_placed: each option that
// shapes it and the program that ran it, so that a file says where it came
// from once it is merged with others.
std::string MadeBy(const Settings& settings, const ColonyFacts& colony) {
  std::string made = ",";
  if (colony.random_start) {
    made += "random,";
  } else {
    Append(made, static_cast<std::uint64_t>(colony.start_x));
    made.back() = ':';
    Append(made, static_cast<std::uint64_t>(colony.start_y));
  }
  if (settings.stats_per_decade != 0) {
    Append(made, settings.stats_per_decade);
    made.insert(made.size() - 1, "/decade");
  } else {
    Append(made, settings.stats_every);
  }
  if (settings.ticks)
    Append(made, *settings.ticks);  // empty: until a key
  else
    made += ',';
  made += settings.end_when_frozen ? "1," : "0,";
  return made + kVersion + "," + kSourceCommit;
}

class StatsFile : public TickWatcher {
 public:
  StatsFile(const Settings& settings, const ColonyFacts& colony)
      : path_(settings.stats_path),
        every_(settings.stats_every),
        per_decade_(settings.stats_per_decade),
        carriers_(colony.carriers),
        scatter_bound_(colony.scatter_bound),
        rules_(colony.conserving ? ",conserving," : ",faithful,"),
        width_(settings.field_width),
        height_(settings.field_height),
        made_by_(MadeBy(settings, colony)),
        file_(settings.stats_path) {
    file_.Write(Header());
  }

  std::uint64_t Sample(std::uint64_t tick, const Surface& surface) override {
    WriteRow(tick, surface);
    if (per_decade_ != 0) return NextInLogTime(tick, per_decade_, step_);
    return TickAfter(tick, every_);
  }

  bool Failed() const override { return !file_.ok(); }

  std::string Finish(std::uint64_t tick, const Surface& surface) override {
    if (!sampled_ || tick != last_tick_) WriteRow(tick, surface);
    const std::string error = file_.Commit();
    if (error.empty()) return {};
    return "colony: cannot write stats " + ShownText(path_) + ": " + error;
  }

 private:
  void WriteRow(std::uint64_t tick, const Surface& surface) {
    const HeapStats stats = MeasureHeaps(surface, tick);
    std::string row;
    for (std::uint64_t number :
         {std::uint64_t{SeedUsed()}, std::uint64_t{carriers_}, std::uint64_t{scatter_bound_},
          stats.tick, std::uint64_t{stats.census}, std::uint64_t{stats.ground},
          std::uint64_t{stats.carried}, std::uint64_t{stats.heaps}, std::uint64_t{stats.heaps4},
          std::uint64_t{stats.big_heaps}, std::uint64_t{stats.largest}})
      Append(row, number);
    row += MeanHeapText(stats);
    row += rules_;
    Append(row, stats.held);
    // Empty until the run is found frozen.
    if (stats.frozen_since)
      Append(row, *stats.frozen_since);
    else
      row += ',';
    // The loads placed are those lying or held as the ticks begin, tick 0's.
    if (!sampled_) loads_placed_ = std::uint64_t{stats.ground} + stats.held;
    for (std::uint64_t number : {std::uint64_t{width_}, std::uint64_t{height_}, loads_placed_})
      Append(row, number);
    row.pop_back();
    row += made_by_;
    row += "\r\n";
    file_.Write(row);
    // A reader of a pipe gets each row as it comes, and one gone is found
    // at the next row, not a buffer later.
    file_.Push();
    sampled_ = true;
    last_tick_ = tick;
  }

  std::string path_;
  std::uint64_t every_;
  std::uint16_t per_decade_;
  std::uint64_t step_ = 0;  // the last power of 10^(1/N) a row was due at
  std::uint16_t carriers_;
  std::uint32_t scatter_bound_;
  const char* rules_;             // the column with its commas
  std::uint16_t width_, height_;  // the field's
  std::uint64_t loads_placed_ = 0;
  std::string made_by_;  // the last columns, with the comma before them
  AtomicFile file_;
  bool sampled_ = false;
  std::uint64_t last_tick_ = 0;
};

}  // namespace

std::unique_ptr<TickWatcher> OpenStatsFile(const Settings& settings) {
  return std::make_unique<StatsFile>(settings, ColonyTold());
}

}  // namespace platform
