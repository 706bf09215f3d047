// The pace of the ticks (tick_path.cpp): Delay and TicksBegin (console.h) are the
// tick path's ends; this is what others may ask of it.
#pragma once

#include <cstdint>

namespace platform {

// Whole ticks done since the ticks began, counted by Delay; read by the keys
// (--ticks), the figures and the watchers' finish.
extern std::uint64_t ticks_done;
inline std::uint64_t TicksDone() {
  return ticks_done;
}

// The seconds a tick takes at the pace the run started with: the delay, or
// 1 / --rate, or 0 when the ticks run flat out.
double StartingTickSeconds();

}  // namespace platform
