/*
 * Weighs the surface's size and the scatter bound, not the loads actually lying, to choose
 * map-driven steps.
 */
#include "colony/colony_run.h"
#include "colony/load_map.h"
#include "platform/graph.h"

bool KeepsALoadMap() {
  const std::uint64_t area = platform::shared_surface.Area();
  const std::uint64_t default_area =
      std::uint64_t{platform::kSurfaceWidth} * platform::kSurfaceHeight;
  // Densities are compared by cross-multiplying in 64 bits, so no division rounds them.
  return area > LoadMapPixels &&
         std::uint64_t{ScatterBound} * default_area <= area * LoadMapScatter;
}
