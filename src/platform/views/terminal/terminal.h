// views/terminal: the surface in a text terminal, through ncursesw.
//
// Offers: OpenTerminalView (view.h), the view in view_terminal.cpp, and the
// picture as character cells without any terminal (terminal_cells.h), which
// tests check directly.
// Needs: runtime, surface, views.
// Called by: open_view.cpp alone.
#pragma once

#include "platform/views/terminal/terminal_cells.h"
#include "platform/views/view.h"
