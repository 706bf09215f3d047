// The whole simulation: bounds, scatter, the carriers ticking until a key,
// then the census into LoadCount.
#pragma once

#include <cstdint>

// Each tick's delay, in milliseconds.
inline constexpr std::uint16_t kTickDelayMs = 30;

// Runs once on an open surface; leaves the census in LoadCount.
void RunColony();

// The phases of RunColony that tests also drive on their own.
void SetFieldBounds();  // a 10-pixel margin inside the surface
void ScatterLoads();    // LoadCount + 1 placements of colour 1
void CountLoads();      // LoadCount := pixels of colour 1 plus pixels of colour 3
void CountLoadsLyingAndHeld(std::uint32_t held);  // LoadCount := pixels of colour 1 + held

// Carriers holding a load, counted from the carriers themselves (a loaded one
// hidden under another still holds its load): those of the run in progress,
// or as they were when its ticks ended.
std::uint32_t LoadsHeld();
