// The surface as the bytes of a PNG file, with no library: where libpng is
// not at hand (the web build). The picture is the one the snapshot writes:
// 8-bit indexed colour, palette entries 0 to 3 the surface's colours. The
// image data goes in stored deflate blocks, so there is no compressor here.
#pragma once

#include <string>

#include "platform/graph.h"

namespace platform {

std::string EncodeSurfacePng(const Surface& surface);

}  // namespace platform
