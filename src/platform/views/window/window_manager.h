// Whether the X server has a window manager that takes windows to full
// screen. Without one, asking SDL for full screen changes nothing on the
// screen while SDL draws as if it had.
#pragma once

namespace platform {

// True when a window manager on $DISPLAY says it does _NET_WM_STATE_FULLSCREEN;
// false with none, or when the display cannot be asked.
bool WindowManagerDoesFullScreen();

}  // namespace platform
