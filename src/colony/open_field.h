// The surface's pixels and the field's bounds as the colony's own steps use
// them, where no pixel they touch needs checking (open_field.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/graph.h"

// The pixels, rows `stride` apart, and the bounds as a target is tested
// against them: (NX, NY) is in bounds when unsigned(NX - left) <= columns and
// unsigned(NY - top) <= rows, one comparison an axis.
struct OpenField {
  platform::ColorIndex* pixels;
  std::ptrdiff_t stride;
  std::ptrdiff_t left;
  std::ptrdiff_t top;
  std::size_t columns;
  std::size_t rows;
  // Larger than the caches: worth asking for the pixels ahead of a run.
  bool prefetch;
  // 2^32 / stride, rounded up: a pixel's row from its offset by a multiply.
  std::uint64_t row_reciprocal;
};

// What OpenField's row_reciprocal holds for a stride.
inline std::uint64_t RowReciprocal(std::ptrdiff_t stride) {
  return ((std::uint64_t{1} << 32) + static_cast<std::uint64_t>(stride) - 1) /
         static_cast<std::uint64_t>(stride);
}

// The field as it is now. A step from a carrier at most two outside the
// bounds touches no pixel more than four from them, so where the surface is
// open and the bounds lie four or more inside its edges, those pixels need no
// check. Otherwise the bounds given hold no carrier or target, and every step
// takes the checked road.
OpenField FieldNow();

// Fields of more pixels than this are asked ahead.
inline constexpr std::size_t kPrefetchPixels = std::size_t{2} << 20;
