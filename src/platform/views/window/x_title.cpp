/*
 * Rewrites one X property of an SDL window through functions looked up at run time.
 * SetLatin1WindowName gets the function pointers, asks SDL for the X display and window, then
 * converts the title and stores it. When a pointer is missing or the window is not an X11 one, it
 * returns with nothing changed.
 */
#include "platform/views/window/x_title.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <dlfcn.h>

#include <string>

namespace platform {
namespace {

std::string Latin1Of(std::string_view utf8) {
  std::string latin1;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto first = static_cast<unsigned char>(utf8[i++]);
    if (first < 0x80) {
      latin1 += static_cast<char>(first);
      continue;
    }
    int more = first >= 0xF0 ? 3 : first >= 0xE0 ? 2 : 1;
    // The mask keeps the lead byte's payload bits: for "·" (C2 B7) more is 1, C2 & 1F gives 2, and
    // 2 << 6 | 37 is B7.
    char32_t code = first & (0x3F >> more);
    for (; more > 0 && i < utf8.size(); --more)
      code = code << 6 | (static_cast<unsigned char>(utf8[i++]) & 0x3F);
    latin1 += code < 0x100 ? static_cast<char>(code) : '?';
  }
  return latin1;
}

// SDL and Xlib are loaded already, by the window: opening them again only
// finds them.
struct Calls {
  decltype(&SDL_GetWindowWMInfo) window_info = nullptr;
  decltype(&XChangeProperty) change_property = nullptr;
  decltype(&XFlush) flush = nullptr;
};

template <typename Function>
bool Find(void* library, Function& function, const char* name) {
  if (library != nullptr) function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

const Calls* LoadCalls() {
  static Calls calls;
  // Runs once and keeps its result, even a failure, so the first call must come after the window
  // has loaded both libraries.
  static const bool loaded = [] {
    void* sdl = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    return Find(sdl, calls.window_info, "SDL_GetWindowWMInfo") &&
           Find(xlib, calls.change_property, "XChangeProperty") &&
           Find(xlib, calls.flush, "XFlush");
  }();
  return loaded ? &calls : nullptr;
}

}  // namespace

void SetLatin1WindowName(SDL_Window* window, std::string_view title) {
  const Calls* calls = LoadCalls();
  if (calls == nullptr) return;
  SDL_SysWMinfo info;
  // SDL reads the version from info before filling it, so this must precede the call.
  SDL_VERSION(&info.version);
  if (!calls->window_info(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  const std::string latin1 = Latin1Of(title);
  calls->change_property(info.info.x11.display, info.info.x11.window, XA_WM_NAME, XA_STRING, 8,
                         PropModeReplace, reinterpret_cast<const unsigned char*>(latin1.data()),
                         static_cast<int>(latin1.size()));
  // Xlib buffers requests; without this the new name could wait for later traffic.
  calls->flush(info.info.x11.display);
}

}  // namespace platform
