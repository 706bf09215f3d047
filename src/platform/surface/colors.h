// What each of the surface's four colour indices means: the colony draws
// them and the platform's pictures and counts read them. Stands alone, so
// that the colony may include it.
#pragma once

#include <cstdint>

inline constexpr std::uint8_t kGroundColor = 0;         // empty ground
inline constexpr std::uint8_t kLoadColor = 1;           // a load lying on the ground
inline constexpr std::uint8_t kEmptyCarrierColor = 2;   // a carrier holding nothing
inline constexpr std::uint8_t kLoadedCarrierColor = 3;  // a carrier holding a load
inline constexpr int kColorCount = 4;
