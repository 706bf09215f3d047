// The surface as the bytes of a PNG file, with no library: where libpng is
// not at hand (the web build). The picture is the one the snapshot writes:
// 8-bit indexed colour, palette entries 0 to 3 the surface's colours, the
// rows unfiltered as libpng leaves them, deflated by our own (deflate.h).
#pragma once

#include <string>

#include "platform/graph.h"

namespace platform {

std::string EncodeSurfacePng(const Surface& surface);

}  // namespace platform
