// Where the loads lie on a field larger than the caches, one bit a pixel in
// the surface's own order: a step asks it whether a load lies ahead or under
// the carrier, so that a free step touches the surface's bytes only where a
// load is taken, put down or erased (carrier.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Whether the run keeps a map: on fields of more pixels than LoadMapPixels
// whose loads lie no denser than LoadMapScatter a 320 x 200 field
// (colony_run.h). The page's build never does (src/page/keeps_load_map.cpp),
// which leaves the map's steps out of its module, whose weight has a budget.
bool KeepsALoadMap();

// A map's bits (LoadMap::bits) read again from the pixels within two of
// (x, y), after steps that wrote them alone.
void ReadLoadsAround(std::uint64_t* bits, std::int16_t x, std::int16_t y);

class LoadMap {
 public:
  // Empty until read.
  LoadMap() = default;

  explicit operator bool() const { return !bits_.empty(); }
  // Bit (offset & 63) of word (offset >> 6) for the pixel at that offset
  // from the surface's first.
  std::uint64_t* bits() { return bits_.data(); }

  // Read from the whole surface as it is now.
  void Read();

  bool operator==(const LoadMap&) const = default;

 private:
  std::vector<std::uint64_t> bits_;
};
