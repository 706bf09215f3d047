#include "platform/watchers/heap_stats.h"

#include <bit>
#include <bitset>
#include <charconv>
#include <cstring>

#include "platform/console.h"
#include "platform/runtime/settings.h"
#include "platform/surface/colors.h"

namespace platform {
namespace {

// The colony's own count of the loads its carriers hold; none until it says.
std::uint32_t (*count_loads_held)() = nullptr;
// And the tick its run repeats from, once found; never until it says.
std::optional<std::uint64_t> (*frozen_since)() = nullptr;

constexpr int kWidth = kSurfaceWidth;
constexpr int kHeight = kSurfaceHeight;

// A flood fill over the load pixels from one seed, marking what it reaches.
// The stack holds at most every load pixel once.
class Flood {
 public:
  void Begin(const std::uint8_t* pixels) {
    pixels_ = pixels;
    seen_.reset();
  }

  bool Seen(int offset) const { return seen_[offset]; }

  template <bool kDiagonals>
  std::uint32_t Fill(int start) {
    std::uint32_t size = 0;
    int top = 0;
    stack_[top++] = start;
    seen_[start] = true;
    while (top > 0) {
      const int at = stack_[--top];
      ++size;
      const int x = at % kWidth;
      const int y = at / kWidth;
      for (int dy = -1; dy <= 1; ++dy) {
        const int ny = y + dy;
        if (ny < 0 || ny >= kHeight) continue;
        for (int dx = -1; dx <= 1; ++dx) {
          if ((dx == 0 && dy == 0) || (!kDiagonals && dx != 0 && dy != 0)) continue;
          const int nx = x + dx;
          if (nx < 0 || nx >= kWidth) continue;
          const int next = ny * kWidth + nx;
          if (pixels_[next] != kLoadColor || seen_[next]) continue;
          seen_[next] = true;
          stack_[top++] = next;
        }
      }
    }
    return size;
  }

 private:
  const std::uint8_t* pixels_ = nullptr;
  std::bitset<kWidth * kHeight> seen_;
  int stack_[kWidth * kHeight];
};

void CountPixel(const std::uint8_t* pixels, int offset, Flood& flood8, Flood& flood4,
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
  flood8.Begin(pixels);
  flood4.Begin(pixels);
  // Most of the surface is empty ground: 64 bytes at a time are skipped when
  // all are 0, and in the others only the bytes that are not 0 are visited,
  // found through a word's bits. This keeps a sample well under 20 µs
  // (HeapSample in bench/step_bench.cpp).
  constexpr int kBlock = 64;
  constexpr int kWords = kBlock / 8;
  constexpr std::uint64_t kLowBits = 0x0101010101010101;
  static_assert(kWidth * kHeight % kBlock == 0);
  static_assert(std::endian::native == std::endian::little, "the lowest byte comes first");
  for (int block = 0; block < kWidth * kHeight; block += kBlock) {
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
  stats.held = count_loads_held ? count_loads_held() : 0;
  if (frozen_since) stats.frozen_since = frozen_since();
  // Conserving, a loaded carrier hidden under another still counts.
  const bool conserving = CurrentSettings().colony.conserving;
  stats.census = stats.ground + (conserving ? stats.held : stats.carried);
  if (stats.heaps > 0) {
    stats.mean_heap_hundredths = (stats.ground * 200 + stats.heaps) / (2 * stats.heaps);
  }
  return stats;
}

void CountLoadsHeldWith(std::uint32_t (*count)()) {
  count_loads_held = count;
}

void AskFrozenSinceWith(std::optional<std::uint64_t> (*since)()) {
  frozen_since = since;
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
