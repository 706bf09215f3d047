// watchers: what looks at the surface between ticks without changing it.
//
// Offers: the watcher list the tick path feeds (tick_watcher.h), the heaps
// measured from the pixels (heap_stats.h), and the watchers themselves: the
// --stats file (stats_file.h), the --record GIF (gif_recording.h) and the
// progress line of a long invisible run (progress_line.h).
// Needs: runtime, surface, files.
// Called by: the tick path (samples), and setup.cpp, where the run is assembled (which
// watchers to open).
#pragma once

#include "platform/watchers/gif_recording.h"
#include "platform/watchers/heap_stats.h"
#include "platform/watchers/progress_line.h"
#include "platform/watchers/stats_file.h"
#include "platform/watchers/tick_watcher.h"
