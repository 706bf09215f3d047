// The four colours every picture of the field uses: the window, the terminal,
// snapshots and recordings.
#pragma once

#include "platform/surface/colors.h"

namespace platform {

struct Rgb {
  unsigned char red, green, blue;
};

// CGA palette 1 as the mode shows it: black, light cyan, light magenta, white.
inline constexpr Rgb kPalette[kColorCount] = {
    {0x00, 0x00, 0x00}, {0x55, 0xFF, 0xFF}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0xFF}};

}  // namespace platform
