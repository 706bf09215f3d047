// A zlib stream (RFC 1950) of deflated data (RFC 1951), with no library: for
// the PNG encoder where there is no zlib (the web build). One block with
// Huffman codes of its own, matches found along hash chains over the whole
// 32 KB window; on a snapshot about as small as zlib's default level makes it.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::string Deflated(std::string_view raw);

}  // namespace platform
