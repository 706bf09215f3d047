// The surface as a PNG: 8-bit indexed colour, palette entries 0 to 3 the
// surface's colours, so each pixel's value is its colour index.
#pragma once

#include <string>

#include "platform/graph.h"
#include "platform/surface/palette.h"  // the colours of the PNG

namespace platform {

// Returns an empty string on success, else what went wrong.
std::string WriteSnapshot(const Surface& surface, const std::string& path);

}  // namespace platform
