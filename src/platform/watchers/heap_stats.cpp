#include "platform/watchers/heap_stats.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/runtime/colony_facts.h"
#include "platform/surface/colors.h"

namespace platform {
namespace {

// The heaps are found in one pass down the rows, as connected-component
// labelling does it: a load takes the label of a load already passed that
// touches it (left, and above-left, above and above-right for the 8-joined
// heaps; left and above for the 4-joined), and labels that meet are joined
// in a union-find forest that counts each heap's pixels. Only the row above
// is ever looked at again, so the surface is read once, in order, whatever
// its size, and the rest costs what the loads cost.
class Heaps {
 public:
  void Begin(int width) {
    parent_.clear();
    size_.clear();
    above_.assign(static_cast<std::size_t>(width), 0);
    here_.assign(static_cast<std::size_t>(width), 0);
  }

  std::uint32_t New() {
    parent_.push_back(static_cast<std::uint32_t>(parent_.size()));
    size_.push_back(0);
    return parent_.back();
  }

  std::uint32_t Root(std::uint32_t label) {
    while (parent_[label] != label) {
      parent_[label] = parent_[parent_[label]];  // halves the path
      label = parent_[label];
    }
    return label;
  }

  // The heap of a and b, joined.
  std::uint32_t Join(std::uint32_t a, std::uint32_t b) {
    a = Root(a);
    b = Root(b);
    if (a == b) return a;
    if (size_[a] < size_[b]) std::swap(a, b);
    parent_[b] = a;
    size_[a] += size_[b];
    return a;
  }

  void Add(std::uint32_t label) { ++size_[Root(label)]; }

  // The labels of the row above and of this one, by column; a label is read
  // only where its pixel is a load.
  std::vector<std::uint32_t>& above() { return above_; }
  std::vector<std::uint32_t>& here() { return here_; }
  void NextRow() { std::swap(above_, here_); }

  // Heaps, heaps of kBigHeap or more, and the largest, from the roots.
  void Tally(std::uint32_t& heaps, std::uint32_t* big_heaps, std::uint32_t* largest) const {
    heaps = 0;
    for (std::uint32_t label = 0; label < parent_.size(); ++label) {
      if (parent_[label] != label) continue;
      ++heaps;
      if (big_heaps && size_[label] >= kBigHeap) ++*big_heaps;
      if (largest && size_[label] > *largest) *largest = size_[label];
    }
  }

 private:
  std::vector<std::uint32_t> parent_, size_;
  std::vector<std::uint32_t> above_, here_;
};

// One load at column x of row y; row and above are its row's and the row
// above's pixels (above nullptr on the first row).
void CountLoad(const std::uint8_t* row, const std::uint8_t* above, int x, int width, Heaps& heaps8,
               Heaps& heaps4) {
  const bool left = x > 0 && row[x - 1] == kLoadColor;
  const bool up = above && above[x] == kLoadColor;
  // Joined through edges.
  std::uint32_t label4;
  if (left && up) {
    label4 = heaps4.Join(heaps4.here()[x - 1], heaps4.above()[x]);
  } else if (left) {
    label4 = heaps4.here()[x - 1];
  } else if (up) {
    label4 = heaps4.above()[x];
  } else {
    label4 = heaps4.New();
  }
  heaps4.here()[x] = label4;
  heaps4.Add(label4);
  // Joined through edges and corners.
  std::uint32_t label8 = 0;
  bool labelled = false;
  const auto touch = [&](bool load, std::uint32_t label) {
    if (!load) return;
    label8 = labelled ? heaps8.Join(label8, label) : label;
    labelled = true;
  };
  touch(left, left ? heaps8.here()[x - 1] : 0);
  if (above) {
    touch(x > 0 && above[x - 1] == kLoadColor, x > 0 ? heaps8.above()[x - 1] : 0);
    touch(up, heaps8.above()[x]);
    touch(x + 1 < width && above[x + 1] == kLoadColor, x + 1 < width ? heaps8.above()[x + 1] : 0);
  }
  if (!labelled) label8 = heaps8.New();
  heaps8.here()[x] = label8;
  heaps8.Add(label8);
}

}  // namespace

HeapStats MeasureHeaps(const Surface& surface, std::uint64_t tick) {
  HeapStats stats;
  stats.tick = tick;
  const int width = surface.width;
  // Kept across samples, so that their memory is taken once.
  static Heaps heaps8, heaps4;
  heaps8.Begin(width);
  heaps4.Begin(width);
  // Most of the surface is empty ground: 64 bytes at a time are skipped when
  // all are 0, and in the others only the bytes that are not 0 are visited,
  // found through a word's bits, so that a sample costs about what reading the
  // field once does (HeapSample in bench/step_bench.cpp; docs/figures.md).
  constexpr int kBlock = 64;
  constexpr int kWords = kBlock / 8;
  constexpr std::uint64_t kLowBits = 0x0101010101010101;
  static_assert(std::endian::native == std::endian::little, "the lowest byte comes first");
  const std::uint8_t* above = nullptr;
  for (int y = 0; y < surface.height; ++y) {
    const auto* row = reinterpret_cast<const std::uint8_t*>(surface.Row(y));
    const auto visit = [&](int x) {
      const std::uint8_t colour = row[x];
      if (colour == kLoadedCarrierColor) ++stats.carried;
      if (colour != kLoadColor) return;
      ++stats.ground;
      CountLoad(row, above, x, width, heaps8, heaps4);
    };
    int x = 0;
    for (; x + kBlock <= width; x += kBlock) {
      std::uint64_t words[kWords];
      std::memcpy(words, row + x, kBlock);
      std::uint64_t any = 0;
      for (std::uint64_t word : words) any |= word;
      if (any == 0) continue;
      for (int w = 0; w < kWords; ++w) {
        // A colour index uses a byte's two low bits: fold them into the lowest.
        std::uint64_t occupied = (words[w] | words[w] >> 1) & kLowBits;
        while (occupied != 0) {
          const int byte = std::countr_zero(occupied) / 8;
          occupied &= occupied - 1;
          visit(x + w * 8 + byte);
        }
      }
    }
    for (; x < width; ++x) {
      if (row[x] != 0) visit(x);
    }
    heaps8.NextRow();
    heaps4.NextRow();
    above = row;
  }
  heaps8.Tally(stats.heaps, &stats.big_heaps, &stats.largest);
  heaps4.Tally(stats.heaps4, nullptr, nullptr);
  const ColonyFacts& colony = ColonyTold();
  stats.held = colony.loads_held ? colony.loads_held() : 0;
  if (colony.frozen_since) stats.frozen_since = colony.frozen_since();
  // Conserving, a loaded carrier hidden under another still counts.
  stats.census = stats.ground + (colony.conserving ? stats.held : stats.carried);
  if (stats.heaps > 0) {
    // In 64 bits: 200 times the largest field's loads passes 32.
    stats.mean_heap_hundredths =
        (std::uint64_t{stats.ground} * 200 + stats.heaps) / (2 * std::uint64_t{stats.heaps});
  }
  return stats;
}

std::string MeanHeapText(const HeapStats& stats) {
  char digits[24];
  const auto end =
      std::to_chars(digits, digits + sizeof digits, stats.mean_heap_hundredths / 100).ptr;
  const auto hundredths = static_cast<unsigned>(stats.mean_heap_hundredths % 100);
  std::string text(digits, end);
  text += '.';
  text += static_cast<char>('0' + hundredths / 10);
  text += static_cast<char>('0' + hundredths % 10);
  return text;
}

}  // namespace platform
