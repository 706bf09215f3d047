// Stands in for SDL2 under its run-time name, with none of its functions:
// a run that finds it must do without a window.
extern "C" int SDL_GetVersionOfNothing() {
  return 0;
}
