// web: the pieces the web build (emscripten) puts in place of the native
// ones, one file each, named after the piece it replaces; the build's file
// lists alone choose between them (CMakeLists.txt):
//   atomic_file.cpp     files/atomic_file.cpp: a file handed to the page part
//                       by part, then offered as a download (download.h)
//   clock.cpp           runtime/clock.cpp: a sleep that gives the browser its turn
//   image_queue.cpp     watchers/image_queue.cpp: a recording's frames
//                       compressed as they come, on the page's one thread
//   image_start.cpp     runtime/image_start.cpp: code has no address in a module
//   output_failure.cpp  runtime/output_failure.cpp: a refused write by its number
//   progress_line.cpp   watchers/progress_line.cpp: none, standard error is no terminal
//   snapshot.cpp        files/snapshot.cpp: the PNG from our own encoder, downloaded
//   stdin_keyboard.cpp  views/stdin_keyboard.cpp: a page has no standard input
//   views.cpp           views/window and views/terminal: the canvas is the window
//   view_canvas.cpp     the canvas view itself, with the page's chart (chart.h)
// Needs: what the pieces they replace need, and emscripten.
// Called by: the callers of the pieces they replace: AtomicFile by the stats
// file, the recording and the snapshot; SleepUntil by the tick path and
// ReadKey (tick/keys.cpp); ImageQueue by the recording; StandardOutputFailure
// by console text and main; OpenProgressLine by
// the surface's open (setup.cpp); ImageStart by object memory's failure
// (runtime/object_memory.cpp); WriteSnapshot by the tick
// path's snapshot key and the surface's close (setup.cpp); StdinKeyboard and
// the views by views/open_view.cpp, StdinKeyboard also by the invisible view
// (view_none.cpp). download.h and chart.h are called only from here
// (atomic_file.cpp, view_canvas.cpp).
#pragma once

#include "platform/views/view.h"
