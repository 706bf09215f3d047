// surface: the 320 x 200 grid of four colours the colony draws on.
//
// Offers: the pixels, InitGraph and CloseGraph (graph.h, graph.cpp), the hooks
// through which opening and closing it open a view and the features
// (surface_hooks.h, set by setup.cpp), what its four colours mean
// (colors.h) and the colours every picture of it uses (palette.h).
// Needs: runtime.
// Called by: the colony (through graph.h), and every part that shows or
// writes the surface: files, watchers, views, tick.
#pragma once

#include "platform/graph.h"
#include "platform/surface/colors.h"
#include "platform/surface/palette.h"
#include "platform/surface/surface_hooks.h"
