// views/window: the surface in a desktop window, through SDL2.
//
// Offers: OpenWindowView (view.h), the view in view_window.cpp; SDL2 itself
// is loaded only when a window opens (sdl_library.h, private to this folder).
// Needs: runtime, surface, views.
// Called by: open_view.cpp alone.
#pragma once

#include "platform/views/view.h"
