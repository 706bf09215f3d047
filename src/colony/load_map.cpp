#include "colony/load_map.h"

#include <algorithm>

#include "platform/graph.h"
#include "platform/surface/colors.h"

namespace {

constexpr auto kLoad = platform::ColorIndex(kLoadColor);

void ReadBit(std::uint64_t* bits, const platform::ColorIndex* pixels, std::size_t at) {
  const std::uint64_t bit = std::uint64_t{1} << (at & 63);
  if (pixels[at] == kLoad)
    bits[at >> 6] |= bit;
  else
    bits[at >> 6] &= ~bit;
}

}  // namespace

void LoadMap::Read() {
  const platform::Surface& surface = platform::shared_surface;
  const std::size_t area = surface.Area();
  bits_.assign((area + 63) / 64, 0);
  const platform::ColorIndex* pixels = surface.pixels;
  const std::size_t whole = area / 64;
  for (std::size_t i = 0; i < whole; ++i) {
    std::uint64_t word = 0;
    for (unsigned k = 0; k < 64; ++k) word |= std::uint64_t{pixels[i * 64 + k] == kLoad} << k;
    bits_[i] = word;
  }
  for (std::size_t at = whole * 64; at < area; ++at) ReadBit(bits_.data(), pixels, at);
}

void LoadMap::ReadAround(std::int16_t x, std::int16_t y) {
  const platform::Surface& surface = platform::shared_surface;
  const int left = std::max(x - 2, 0), right = std::min(x + 2, surface.width - 1);
  const int top = std::max(y - 2, 0), bottom = std::min(y + 2, surface.height - 1);
  for (int row = top; row <= bottom; ++row)
    for (int column = left; column <= right; ++column)
      ReadBit(bits_.data(), surface.pixels,
              surface.Offset(static_cast<std::uint16_t>(column), static_cast<std::uint16_t>(row)));
}
