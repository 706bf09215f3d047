// web: the pieces the web build (emscripten) puts in place of the native
// ones, one file each, named after the piece it replaces:
//   clock.cpp           runtime/clock.cpp: a sleep that gives the browser its turn
//   gif_recording.cpp   watchers/gif_recording.cpp: refused, there is no giflib
//   snapshot.cpp        files/snapshot.cpp: the PNG offered as a download
//   stdin_keyboard.cpp  views/stdin_keyboard.cpp: a page has no standard input
//   views.cpp           views/window and views/terminal: the canvas is the window
//   view_canvas.cpp     the canvas view itself
// Needs: what the pieces they replace need, and emscripten.
// Called by: nothing directly; the web build links these in place of those.
#pragma once

#include "platform/views/view.h"
