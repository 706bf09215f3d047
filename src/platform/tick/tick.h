// tick: the path between two ticks; only setup.cpp stands above it.
//
// Offers: Delay, TicksBegin, KeyPressed and ReadKey (console.h): the pace
// (tick_path.cpp, pace.h), the frames, the looks at the keys (keys.h), and in
// an interactive run the controls and the live figures (figures.h).
// Needs: runtime, surface, files, watchers, views.
// Called by: the colony (through console.h), and setup.cpp.
#pragma once

#include "platform/tick/figures.h"
#include "platform/tick/keys.h"
#include "platform/tick/pace.h"
#include "platform/tick/tick_path.h"
