// The pace of the ticks (tick_path.cpp): Delay and TicksBegin (console.h) are the
// tick path's ends; this is what others may ask of it.
#pragma once

namespace platform {

// The seconds a tick takes at the pace the run started with: the delay, or
// 1 / --rate, or 0 when the ticks run flat out.
double StartingTickSeconds();

}  // namespace platform
