/*
 * Fills a table of SDL function pointers through dlopen and dlsym, keeping the first outcome for
 * every later call.
 */
#include "platform/views/window/sdl_library.h"

#include <dlfcn.h>

namespace platform {
namespace {

const SdlLibrary* Load() {
  // The run-time library's own name, found where the dynamic linker looks.
  void* handle = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return nullptr;
  static SdlLibrary library;
  bool complete = true;
// SetHint, for example, is looked up as "SDL_SetHint"; one missing symbol makes the whole load
// fail.
#define COLONY_SDL_LOOKUP(name)                                                         \
  library.name = reinterpret_cast<decltype(library.name)>(dlsym(handle, "SDL_" #name)); \
  complete = complete && library.name != nullptr;
  COLONY_SDL_FUNCTIONS(COLONY_SDL_LOOKUP)
#undef COLONY_SDL_LOOKUP
  return complete ? &library : nullptr;
}

}  // namespace

const SdlLibrary* LoadSdlLibrary() {
  // Initialised once, even with concurrent callers; a failure is kept too, not retried.
  static const SdlLibrary* const library = Load();
  return library;
}

}  // namespace platform
