// tick: the path between two ticks; only setup.cpp stands above it.
//
// Offers: Delay, TicksBegin, KeyPressed and ReadKey (console.h): the pace
// (tick_path.cpp, pace.h), the frames, the looks at the keys (keys.h), and in
// an interactive run the controls and the live figures (figures.h).
// Needs: runtime, surface, files, watchers, views.
// Called by: the colony (through console.h), and setup.cpp.
//
// The frame path, from the tick to the screen:
//   RunColony      each carrier steps once, writing shared_surface.pixels, then
//                  Delay(30); the ticks before the next look (QuietTicks),
//                  whose Delay would only count them, are stepped in one go
//                  and counted (PassQuietTicks)
//   Delay          (tick_path.cpp) counts the whole tick and hands it to the
//                  watchers; then, at the pace the settings chose, looks at
//                  the clock: after every tick when ticks are slow, after a
//                  countdown of ticks sized to about a millisecond when fast
//   a look         when a refresh (FrameNanoseconds) has passed since the
//                  last frame, or the tick's delay is 30 ms or more (the
//                  default: every tick), and a tick has been done since:
//                  View::Present;
//                  the keys are asked for at the same moments
//                  (keys.cpp), and in interactive mode taken as controls;
//                  the live figures go to View::ShowFigures 4 times a
//                  second, and at once after a control
//   sleeping       (clock.h) until the tick's end by the pace, in slices of
//                  one refresh, looking at the keys after each
//   paused         (interactive) looks and sleeps a refresh at a time, and
//                  returns for one tick on a step
//   KeyPressed     after every tick says whether a look found a key
// So a frame is only ever taken between ticks, at most once a refresh, and
// never when nothing changed.
#pragma once

#include "platform/tick/figures.h"
#include "platform/tick/keys.h"
#include "platform/tick/pace.h"
#include "platform/tick/tick_path.h"
