// Where the loads lie on a field larger than the caches, one bit a pixel in
// the surface's own order: a step asks it whether a load lies ahead or under
// the carrier, so that a free step touches the surface's bytes only where a
// load is taken, put down or erased (carrier.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class LoadMap {
 public:
  // Empty until read.
  LoadMap() = default;

  explicit operator bool() const { return !bits_.empty(); }
  // Bit (offset & 63) of word (offset >> 6) for the pixel at that offset
  // from the surface's first.
  std::uint64_t* bits() { return bits_.data(); }

  // Read from the whole surface as it is now, or again from the pixels
  // within two of (x, y) after steps that wrote them alone.
  void Read();
  void ReadAround(std::int16_t x, std::int16_t y);

  bool operator==(const LoadMap&) const = default;

 private:
  std::vector<std::uint64_t> bits_;
};
