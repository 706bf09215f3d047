// Where the loads lie on a field larger than the caches, one bit a pixel in
// the surface's own order: a step asks it whether a load lies ahead or under
// the carrier, so that a free step touches the surface's bytes only where a
// load is taken, put down or erased (carrier.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct OpenField;

class LoadMap {
 public:
  // Read from the surface as it is now on a field asked ahead; empty on any
  // other, where the surface's bytes stay in the caches anyway.
  explicit LoadMap(const OpenField& field);

  explicit operator bool() const { return !bits_.empty(); }
  // Bit (offset & 7) of byte (offset >> 3) for the pixel at that offset from
  // the surface's first.
  std::uint8_t* bits() { return bits_.data(); }

  // Read again from the whole surface, or from the pixels within two of
  // (x, y), after steps that wrote them alone.
  void Read();
  void ReadAround(std::int16_t x, std::int16_t y);

  bool operator==(const LoadMap&) const = default;

 private:
  std::vector<std::uint8_t> bits_;
};
