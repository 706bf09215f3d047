// The live figures of an interactive run, as one line of text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/runtime/digits.h"
#include "platform/views/figures_row.h"

namespace platform {

struct Figures {
  std::uint64_t tick = 0;
  double ticks_per_second = 0;  // as measured
  unsigned loads_left = 0;      // lying or carried now
  unsigned loads_placed = 0;    // as the ticks began
  unsigned heaps = 0;
  bool paused = false;
  double resume_rate = 0;                     // ticks a second once resumed; 0 flat out
  bool conserving = false;                    // the rules, said only when not the program's own
  std::optional<std::uint64_t> frozen_since;  // once the run is found frozen
  std::string note;
};

// "tick 1,234,567 · 95,000/s · 289/301 loads · 38 heaps"; while paused the
// speed gives way to the pace resuming will take, "paused, resumes at
// 4,096/s" (or "1 tick every 5 s" below one a second); a note, when there
// is one, comes first; " · conserving" ends the line under those rules,
// and " · frozen since tick 812,345" once the run is found frozen.
std::string FiguresLine(const Figures& figures);

// The same as parts, for a row too narrow for them all: a note is needed
// most, then the tick, a pause, the heaps, the loads, the freeze, the speed,
// and the rules least.
FiguresParts FiguresPartsOf(const Figures& figures);

}  // namespace platform
