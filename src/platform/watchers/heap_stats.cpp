#include "platform/watchers/heap_stats.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <vector>

#include "platform/runtime/settings.h"
#include "platform/surface/colors.h"

namespace platform {
namespace {

// A flood fill over the load pixels from one seed, marking what it reaches.
// A bit a pixel marks them; only the marks the last sample made are cleared,
// and the stack grows with the loads, so a sample costs what the loads cost,
// not what the field's area costs.
class Flood {
 public:
  void Begin(const Surface& surface) {
    pixels_ = reinterpret_cast<const std::uint8_t*>(surface.pixels);
    if (width_ != surface.width || height_ != surface.height) {
      width_ = surface.width;
      height_ = surface.height;
      seen_.assign((surface.Area() + 63) / 64, 0);
      marked_.clear();
    }
    for (const std::uint32_t offset : marked_) seen_[offset / 64] = 0;
    marked_.clear();
  }

  bool Seen(std::uint32_t offset) const { return (seen_[offset / 64] >> offset % 64 & 1) != 0; }

  template <bool kDiagonals>
  std::uint32_t Fill(std::uint32_t start) {
    std::uint32_t size = 0;
    Mark(start);
    stack_.push_back(start);
    while (!stack_.empty()) {
      const std::uint32_t at = stack_.back();
      stack_.pop_back();
      ++size;
      const int x = static_cast<int>(at % width_);
      const int y = static_cast<int>(at / width_);
      for (int dy = -1; dy <= 1; ++dy) {
        const int ny = y + dy;
        if (ny < 0 || ny >= height_) continue;
        for (int dx = -1; dx <= 1; ++dx) {
          if ((dx == 0 && dy == 0) || (!kDiagonals && dx != 0 && dy != 0)) continue;
          const int nx = x + dx;
          if (nx < 0 || nx >= width_) continue;
          const auto next = static_cast<std::uint32_t>(ny * width_ + nx);
          if (pixels_[next] != kLoadColor || Seen(next)) continue;
          Mark(next);
          stack_.push_back(next);
        }
      }
    }
    return size;
  }

 private:
  void Mark(std::uint32_t offset) {
    seen_[offset / 64] |= std::uint64_t{1} << offset % 64;
    marked_.push_back(offset);
  }

  const std::uint8_t* pixels_ = nullptr;
  int width_ = 0, height_ = 0;
  std::vector<std::uint64_t> seen_;    // a bit a pixel
  std::vector<std::uint32_t> marked_;  // the pixels whose bits are set
  std::vector<std::uint32_t> stack_;
};

void CountPixel(const std::uint8_t* pixels, std::uint32_t offset, Flood& flood8, Flood& flood4,
                HeapStats& stats) {
  const std::uint8_t colour = pixels[offset];
  if (colour == kLoadedCarrierColor) ++stats.carried;
  if (colour != kLoadColor) return;
  ++stats.ground;
  if (!flood4.Seen(offset)) {
    flood4.Fill<false>(offset);
    ++stats.heaps4;
  }
  if (!flood8.Seen(offset)) {
    const std::uint32_t size = flood8.Fill<true>(offset);
    ++stats.heaps;
    if (size >= kBigHeap) ++stats.big_heaps;
    if (size > stats.largest) stats.largest = size;
  }
}

}  // namespace

HeapStats MeasureHeaps(const Surface& surface, std::uint64_t tick) {
  HeapStats stats;
  stats.tick = tick;
  const auto* pixels = reinterpret_cast<const std::uint8_t*>(surface.pixels);
  // Kept across samples: the bitmaps and stacks are too big for the stack.
  static Flood flood8, flood4;
  flood8.Begin(surface);
  flood4.Begin(surface);
  // Most of the surface is empty ground: 64 bytes at a time are skipped when
  // all are 0, and in the others only the bytes that are not 0 are visited,
  // found through a word's bits. This keeps a sample well under 20 µs
  // (HeapSample in bench/step_bench.cpp).
  constexpr std::uint32_t kBlock = 64;
  constexpr int kWords = kBlock / 8;
  constexpr std::uint64_t kLowBits = 0x0101010101010101;
  static_assert(std::endian::native == std::endian::little, "the lowest byte comes first");
  const auto area = static_cast<std::uint32_t>(surface.Area());
  const std::uint32_t whole_blocks = area - area % kBlock;
  for (std::uint32_t offset = whole_blocks; offset < area; ++offset)
    CountPixel(pixels, offset, flood8, flood4, stats);
  for (std::uint32_t block = 0; block < whole_blocks; block += kBlock) {
    std::uint64_t words[kWords];
    std::memcpy(words, pixels + block, kBlock);
    std::uint64_t any = 0;
    for (std::uint64_t word : words) any |= word;
    if (any == 0) continue;
    for (int w = 0; w < kWords; ++w) {
      // A colour index uses a byte's two low bits: fold them into the lowest.
      std::uint64_t occupied = (words[w] | words[w] >> 1) & kLowBits;
      while (occupied != 0) {
        const int byte = std::countr_zero(occupied) / 8;
        occupied &= occupied - 1;
        CountPixel(pixels, block + w * 8 + byte, flood8, flood4, stats);
      }
    }
  }
  const ColonyFacts colony = ColonyNow();
  stats.held = colony.loads_held;
  // Conserving, a loaded carrier hidden under another still counts.
  stats.census = stats.ground + (colony.conserving ? stats.held : stats.carried);
  if (stats.heaps > 0) {
    stats.mean_heap_hundredths = (stats.ground * 200 + stats.heaps) / (2 * stats.heaps);
  }
  return stats;
}

std::string MeanHeapText(const HeapStats& stats) {
  char digits[16];
  const auto end =
      std::to_chars(digits, digits + sizeof digits, stats.mean_heap_hundredths / 100).ptr;
  const std::uint32_t hundredths = stats.mean_heap_hundredths % 100;
  std::string text(digits, end);
  text += '.';
  text += static_cast<char>('0' + hundredths / 10);
  text += static_cast<char>('0' + hundredths % 10);
  return text;
}

}  // namespace platform
