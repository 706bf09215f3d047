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
};

// The field as it is now. A step whose target is in bounds touches no pixel
// more than three from them, so where the surface is open and the bounds lie
// three or more inside its edges, those pixels need no check. Otherwise the
// bounds given hold no target, and every step takes the checked road.
OpenField FieldNow();

// Fields of more pixels than this are asked ahead.
inline constexpr std::size_t kPrefetchPixels = std::size_t{2} << 20;
