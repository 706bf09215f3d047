// web: the pieces the web build (emscripten) puts in place of the native
// ones, one file each, named after the piece it replaces:
//   atomic_file.cpp     files/atomic_file.cpp: a file kept in memory, then
//                       offered as a download (download.h)
//   clock.cpp           runtime/clock.cpp: a sleep that gives the browser its turn
//   image_start.cpp     runtime/image_start.cpp: code has no address in a module
//   giflib/             giflib, for watchers/gif_recording.cpp: our own encoder
//                       behind the calls it makes, writing the same bytes
//   snapshot.cpp        files/snapshot.cpp: the PNG from our own encoder, downloaded
//   stdin_keyboard.cpp  views/stdin_keyboard.cpp: a page has no standard input
//   views.cpp           views/window and views/terminal: the canvas is the window
//   view_canvas.cpp     the canvas view itself, with the page's chart (chart.h)
// Needs: what the pieces they replace need, and emscripten.
// Called by: nothing directly; the web build links these in place of those.
#pragma once

#include "platform/views/view.h"
