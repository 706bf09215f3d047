// watchers: what looks at the surface between ticks without changing it.
//
// Offers: the watcher list the tick path feeds (tick_watcher.h), the heaps
// measured from the pixels (heap_stats.h), and the watchers themselves: the
// --stats file (stats_file.h), the --record GIF (gif_recording.h, written
// through gif_writer.h) and the progress line of a long invisible run
// (progress_line.h).
// Needs: runtime, surface, files.
// Called by: the tick path (the samples, and the heaps for the live
// figures); setup.cpp, where the run is assembled (which watchers to open)
// and the surface's close, or the program's end, finishes them; the web
// build's canvas view and chart (web/view_canvas.cpp, web/chart.cpp), a
// watcher of their own; the tests and bench/step_bench.cpp.
#pragma once

#include "platform/watchers/gif_recording.h"
#include "platform/watchers/heap_stats.h"
#include "platform/watchers/progress_line.h"
#include "platform/watchers/stats_file.h"
#include "platform/watchers/tick_watcher.h"
