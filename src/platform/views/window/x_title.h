// The window's title under X as every window manager reads it. A manager
// that reads only WM_NAME (twm, say) takes its bytes as that property is
// typed, STRING, which is Latin-1, while SDL puts UTF-8 there: "·" shows as
// "Â·". _NET_WM_NAME, which SDL sets as UTF-8, stays as it is.
#pragma once

#include <SDL.h>

#include <string_view>

namespace platform {

// Sets the window's WM_NAME to title (UTF-8) in Latin-1, a character Latin-1
// lacks as '?'; on another desktop than X, does nothing.
void SetLatin1WindowName(SDL_Window* window, std::string_view title);

}  // namespace platform
