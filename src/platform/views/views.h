// views: where the surface is shown and where the keys come from.
//
// Offers: the View and Keyboard interfaces (view.h, keyboard.h), the PC key
// table every view reports its keys by (pc_keys.h), the view the
// settings chose and its keyboard (open_view.h), the invisible view
// (view_none.cpp) and standard input as a keyboard (stdin_keyboard.cpp). The
// window and terminal views each have a folder of their own (window/,
// terminal/); the web build has its canvas instead (../web).
// Needs: runtime, surface.
// Called by: the tick path (frames and keys) and setup.cpp, where the run is assembled
// (which view to open).
#pragma once

#include "platform/views/keyboard.h"
#include "platform/views/open_view.h"
#include "platform/views/pc_keys.h"
#include "platform/views/view.h"
