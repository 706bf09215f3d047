// The keys of an interactive run drawn over the window's picture, in a
// 5 x 9 pixel font of the program's own.
#pragma once

#include <cstdint>

namespace platform {

struct OverlayColors {
  std::uint32_t paper, border, ink;
};

// Draws kKeysHelp in a box centred on a picture of width x height pixels,
// rows `pitch` pixels apart.
void DrawKeysOverlay(std::uint32_t* pixels, int pitch, int width, int height,
                     const OverlayColors& colors);

}  // namespace platform
