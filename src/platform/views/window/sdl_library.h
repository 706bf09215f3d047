// SDL2, loaded when the first window is asked for rather than at start-up:
// it brings some fifty libraries, whose loading every run would pay, window
// or not (bench/recorder.sh's start-up; docs/figures.md). Where SDL2 is not
// installed, no window opens and the rest still works.
#pragma once

#include <SDL.h>

namespace platform {

// The SDL functions the window view calls, each under its name without the
// SDL_ prefix.
// clang-format off
#define COLONY_SDL_FUNCTIONS(X)                                                          \
  X(SetHint) X(InitSubSystem) X(QuitSubSystem) X(GetDisplayUsableBounds) X(CreateWindow) \
  X(DestroyWindow) X(ShowWindow) X(GetWindowFlags) X(SetWindowFullscreen)                \
  X(CreateRenderer) X(DestroyRenderer) X(GetRendererInfo) X(GL_GetProcAddress)           \
  X(RenderSetLogicalSize) X(SetRenderDrawColor) X(RenderClear) X(RenderCopy)             \
  X(RenderPresent) X(CreateTexture) X(DestroyTexture) X(LockTexture) X(UnlockTexture)    \
  X(PollEvent) X(GetWindowDisplayMode) X(SetWindowTitle) X(GetWindowSize) X(SetWindowSize)   \
  X(GetCurrentVideoDriver) X(GetWindowPosition) X(SetWindowPosition) X(SetWindowBordered)   \
  X(GetWindowDisplayIndex) X(GetDisplayBounds)
// clang-format on

struct SdlLibrary {
#define COLONY_SDL_POINTER(name) decltype(&SDL_##name) name;
  COLONY_SDL_FUNCTIONS(COLONY_SDL_POINTER)
#undef COLONY_SDL_POINTER
};

// Loads the library once; nullptr when it or any of the functions is missing.
const SdlLibrary* LoadSdlLibrary();

}  // namespace platform
