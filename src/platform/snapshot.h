// The surface as a PNG: 8-bit indexed colour, palette entries 0 to 3 the
// surface's colours, so each pixel's value is its colour index.
#pragma once

#include <string>

#include "platform/graph.h"

namespace platform {

struct Rgb {
  unsigned char red, green, blue;
};

// CGA palette 1 as the mode shows it: black, light cyan, light magenta, white.
inline constexpr Rgb kPalette[4] = {
    {0x00, 0x00, 0x00}, {0x55, 0xFF, 0xFF}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0xFF}};

// Returns an empty string on success, else what went wrong.
std::string WriteSnapshot(const Surface& surface, const std::string& path);

}  // namespace platform
