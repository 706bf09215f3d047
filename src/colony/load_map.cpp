#include "colony/load_map.h"

#include <algorithm>
#include <bit>
#include <cstring>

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

// A bit for each of eight pixels that shows a load, eight at a time: a byte
// at a time, reading the whole surface took 20 ms at 8192 x 8192.
std::uint8_t LoadsAmongEight(const platform::ColorIndex* pixels) {
  static_assert(std::endian::native == std::endian::little);
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;
  std::uint64_t eight;
  std::memcpy(&eight, pixels, sizeof eight);
  // A byte that is a load becomes 0, then 0x80 and every other byte 0.
  const std::uint64_t apart = eight ^ (kOnes * kLoadColor);
  const std::uint64_t zero = ~(((apart & kLow7) + kLow7) | apart | kLow7);
  // Byte k's top bit to bit k.
  return static_cast<std::uint8_t>(((zero >> 7) * 0x0102040810204080) >> 56);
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
    for (unsigned k = 0; k < 8; ++k)
      word |= std::uint64_t{LoadsAmongEight(pixels + i * 64 + k * 8)} << (k * 8);
    bits_[i] = word;
  }
  for (std::size_t at = whole * 64; at < area; ++at) ReadBit(bits_.data(), pixels, at);
}

void ReadLoadsAround(std::uint64_t* bits, std::int16_t x, std::int16_t y) {
  const platform::Surface& surface = platform::shared_surface;
  const int left = std::max(x - 2, 0), right = std::min(x + 2, surface.width - 1);
  const int top = std::max(y - 2, 0), bottom = std::min(y + 2, surface.height - 1);
  for (int row = top; row <= bottom; ++row)
    for (int column = left; column <= right; ++column)
      ReadBit(bits, surface.pixels,
              surface.Offset(static_cast<std::uint16_t>(column), static_cast<std::uint16_t>(row)));
}
