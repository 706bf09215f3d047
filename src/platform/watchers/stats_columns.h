// The stats file's columns, in the order written: the header is made from
// this list, and the tests find a column by its name here. The tools keep the
// same list (tools/colony_tools/columns.py); a test holds the two together.
// New columns go at the end, so that readers of the older ones still work.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace platform {

inline constexpr std::array<std::string_view, 24> kStatsColumns = {
    "seed", "carriers", "loads", "tick", "census", "ground", "carried", "heaps", "heaps4",
    "big_heaps", "largest", "mean_heap", "rules", "held", "frozen", "width", "height",
    // How the run was made, the same in every row.
    "loads_placed", "start", "stats_every", "ticks", "end_when_frozen", "version", "commit"};

// The column's place; the list's size when there is none of that name.
constexpr std::size_t StatsColumn(std::string_view name) {
  std::size_t i = 0;
  while (i < kStatsColumns.size() && kStatsColumns[i] != name) ++i;
  return i;
}

}  // namespace platform
