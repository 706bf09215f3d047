// What opening and closing the surface does besides the pixels: set where the
// run is assembled (setup.cpp), so that the surface knows no view and no
// feature. Without hooks InitGraph opens nothing.
#pragma once

#include <string>

namespace platform {

struct SurfaceHooks {
  // Opens a view and whatever goes with it; false when no view could be.
  bool (*open)() = nullptr;
  // Finishes what open started and closes the view.
  void (*close)() = nullptr;
  // Why the views tried did not open, in a few words each; said once.
  std::string (*take_refusals)() = nullptr;
};

void SetSurfaceHooks(const SurfaceHooks& hooks);

}  // namespace platform
