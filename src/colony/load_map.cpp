#include "colony/load_map.h"

#include <algorithm>

#include "colony/open_field.h"
#include "platform/graph.h"
#include "platform/surface/colors.h"

namespace {

constexpr auto kLoad = platform::ColorIndex(kLoadColor);

void ReadBit(std::uint8_t* bits, const platform::ColorIndex* pixels, std::size_t at) {
  const auto bit = static_cast<std::uint8_t>(1u << (at & 7));
  if (pixels[at] == kLoad)
    bits[at >> 3] |= bit;
  else
    bits[at >> 3] &= static_cast<std::uint8_t>(~bit);
}

}  // namespace

LoadMap::LoadMap(const OpenField& field) {
  if (field.prefetch) Read();
}

void LoadMap::Read() {
  const platform::Surface& surface = platform::shared_surface;
  const std::size_t area = surface.Area();
  bits_.assign((area + 7) / 8, 0);
  const platform::ColorIndex* pixels = surface.pixels;
  const std::size_t whole = area / 8;
  for (std::size_t i = 0; i < whole; ++i) {
    std::uint8_t byte = 0;
    for (unsigned k = 0; k < 8; ++k)
      byte = static_cast<std::uint8_t>(byte | unsigned{pixels[i * 8 + k] == kLoad} << k);
    bits_[i] = byte;
  }
  for (std::size_t at = whole * 8; at < area; ++at) ReadBit(bits_.data(), pixels, at);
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
