// The whole simulation: bounds, scatter, the carriers ticking until a key,
// then the census into LoadCount; and the run's counts and rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "colony/frozen.h"

// Each tick's delay, in milliseconds.
inline constexpr std::uint16_t kTickDelayMs = 30;

// The scatter bound while loads are scattered, the census afterwards.
extern std::uint16_t LoadCount;

// LoadCount's place on a field that can hold more loads than 16 bits count,
// or with a scatter bound past them: nothing wraps there. LoadsCounted is
// the census of either.
extern std::uint32_t WideLoadCount;
bool CountsAreWide();
std::uint32_t LoadsCounted();

// How many carriers RunColony creates and the scatter bound it starts
// LoadCount from: the program's own, unless main sets them before the run.
inline constexpr std::uint16_t kCarrierCount = 10;
inline constexpr std::uint32_t kScatterBound = 300;
extern std::uint16_t CarrierCount;
extern std::uint32_t ScatterBound;

// Where the carriers start: all on one point, (100, 100) unless main sets
// another inside the field bounds, or each on a random free point of the
// field, drawn after the scatter so that the loads are what they would be.
struct CarrierStart {
  bool random = false;
  std::int16_t x = 100, y = 100;
};
extern CarrierStart Start;

// The rules the carriers follow: the program's own, or the same walk with
// every load kept (carrier.cpp says where they differ); main may set them
// before the run.
enum class LoadRules : std::uint8_t { kFaithful, kConserving };
extern LoadRules Rules;

// Whether a run found frozen skips whole periods of its cycle, which leaves
// every output as stepping them would; tests turn it off to compare.
extern bool SkipFrozenPeriods;

// Fields of more pixels than LoadMapPixels, their loads scattered no denser
// than LoadMapScatter a 320 x 200 field, step with a map of the loads
// (load_map.h). On smaller fields the caches mostly hold the bytes, and on
// denser ones the carriers meet loads so often that writing the surface's
// lines there, which the steps no longer bring, costs more than the map
// saves (bench/step.sh). Tests set them to compare runs with the map and
// without.
extern std::size_t LoadMapPixels;
extern std::uint32_t LoadMapScatter;

// Tells the platform the run's numbers as main set them, the tick's delay, and
// how to ask for the loads held and a freeze (ColonyFacts, console.h): once
// they are set, before the surface opens.
void TellThePlatform();

// Runs once on an open surface; leaves the census in LoadCount.
void RunColony();

// The phases of RunColony that tests also drive on their own.
void SetFieldBounds();  // a 10-pixel margin inside the surface
void ScatterLoads();    // LoadCount + 1 placements of colour 1
void CountLoads();      // LoadCount := pixels of colour 1 plus pixels of colour 3
void CountLoadsLyingAndHeld(std::uint32_t held);  // LoadCount := pixels of colour 1 + held
// The same into WideLoadCount.
void ScatterLoadsWide();
void CountLoadsWide();
void CountLoadsLyingAndHeldWide(std::uint32_t held);

// Carriers holding a load, counted from the carriers themselves (a loaded one
// hidden under another still holds its load): those of the run in progress,
// or as they were when its ticks ended. TellThePlatform hands it to the
// platform, which asks it for the stats and the live figures.
std::uint32_t LoadsHeld();

// Between ticks, after `tick` whole ticks of the run in progress: looks for
// a freeze (frozen.h), and returns the next tick it wants to look at, or none.
std::optional<std::uint64_t> LookForFreeze(std::uint64_t tick);

// The freeze of the run in progress, or of the last one, once found; and
// only the tick it repeats from.
std::optional<Freeze> FrozenSince();
std::optional<std::uint64_t> FrozenSinceTick();
