// What the surface shows of the heaps, computed from its pixels: the loads
// lying and carried, and the groups the lying ones form; and the loads the
// carriers hold, counted by the colony itself (ColonyFacts, console.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/graph.h"

namespace platform {

struct HeapStats {
  std::uint64_t tick = 0;                     // given by the caller
  std::uint32_t census = 0;                   // the report's own count: ground + carried, or
                                              // ground + held under the conserving rules
  std::uint32_t ground = 0;                   // colour-1 pixels
  std::uint32_t carried = 0;                  // colour-3 pixels
  std::uint32_t held = 0;                     // carriers holding a load, seen or hidden
  std::optional<std::uint64_t> frozen_since;  // once found frozen, the tick it repeats from
  std::uint32_t heaps = 0;                    // colour-1 groups joined through any of 8 neighbours
  std::uint32_t heaps4 = 0;                   // the same through the 4 edge neighbours only
  std::uint32_t big_heaps = 0;                // 8-joined groups of 5 or more
  std::uint32_t largest = 0;                  // pixels in the largest 8-joined group, 0 when none
  std::uint64_t mean_heap_hundredths = 0;     // ground / heaps in hundredths, rounded; 0 when none
                                              // (past 32 bits on the largest field)
};

inline constexpr std::uint32_t kBigHeap = 5;

HeapStats MeasureHeaps(const Surface& surface, std::uint64_t tick);

// The mean heap size with two decimals and "." as the point: "12.50".
std::string MeanHeapText(const HeapStats& stats);

}  // namespace platform
