/*
 * Asks the X server on the default display whether full screen is among the features listed on its
 * root window. Xlib is loaded at run time through a table of function pointers, so a machine
 * without it gets false instead of failing to start. Each call opens its own connection and closes
 * it again; only the loaded table is kept between calls.
 */
#include "platform/views/window/window_manager.h"

#include <dlfcn.h>

#include <type_traits>

namespace platform {
namespace {

// Xlib's types spelled out, so that its header and its macros stay out.
using Atom = unsigned long;
using Window = unsigned long;
struct Xlib {
  void* (*open_display)(const char*);
  int (*close_display)(void*);
  Atom (*intern_atom)(void*, const char*, int);
  Window (*default_root_window)(void*);
  int (*get_window_property)(void*, Window, Atom, long, long, int, Atom, Atom*, int*,
                             unsigned long*, unsigned long*, unsigned char**);
  int (*free)(void*);
};

// The static initialiser runs once, so a failed load is remembered and not tried again. The
// library is never closed, which keeps the pointers valid for the life of the process. Null comes
// back unless all six functions were found.
const Xlib* LoadXlib() {
  static Xlib xlib{};
  static const bool loaded = [] {
    void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return false;
    const auto find = [library](auto& function, const char* name) {
      function =
          reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
      return function != nullptr;
    };
    return find(xlib.open_display, "XOpenDisplay") && find(xlib.close_display, "XCloseDisplay") &&
           find(xlib.intern_atom, "XInternAtom") &&
           find(xlib.default_root_window, "XDefaultRootWindow") &&
           find(xlib.get_window_property, "XGetWindowProperty") && find(xlib.free, "XFree");
  }();
  return loaded ? &xlib : nullptr;
}

}  // namespace

bool WindowManagerDoesFullScreen() {
  const Xlib* xlib = LoadXlib();
  if (xlib == nullptr) return false;
  void* display = xlib->open_display(nullptr);
  if (display == nullptr) return false;
  // A window manager lists what it does in _NET_SUPPORTED on the root window.
  constexpr int kOnlyIfExists = 1;
  constexpr Atom kAtomType = 4;  // XA_ATOM
  // With only-if-exists set, a name no client has yet interned gives 0, so either atom being 0
  // already answers no.
  const Atom supported = xlib->intern_atom(display, "_NET_SUPPORTED", kOnlyIfExists);
  const Atom full_screen = xlib->intern_atom(display, "_NET_WM_STATE_FULLSCREEN", kOnlyIfExists);
  bool does = false;
  if (supported != 0 && full_screen != 0) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    const int got =
        xlib->get_window_property(display, xlib->default_root_window(display), supported, 0, 4096,
                                  0, kAtomType, &type, &format, &count, &left, &data);
    if (got == 0 && data != nullptr && format == 32) {
      // Format 32 comes as longs, whatever their width.
      const auto* atoms = reinterpret_cast<const unsigned long*>(data);
      for (unsigned long i = 0; i < count && !does; ++i) does = atoms[i] == full_screen;
    }
    // Outside the format test, since Xlib may hand back a buffer even when the property is not
    // what was asked for.
    if (data != nullptr) xlib->free(data);
  }
  xlib->close_display(display);
  return does;
}

}  // namespace platform
