// The colony's program-wide state besides the surface itself.
#pragma once

#include <cstdint>

// Field bounds: carriers walk and loads lie within Left..Right, Top..Bottom.
// Set by RunColony before any carrier exists; read by every carrier step.
extern std::int16_t Left;
extern std::int16_t Top;
extern std::int16_t Right;
extern std::int16_t Bottom;

// The scatter bound while loads are scattered, the census afterwards.
extern std::uint16_t LoadCount;

// How many carriers RunColony creates (10) and the scatter bound it starts
// LoadCount from (300); main may set them before the run.
extern std::uint16_t CarrierCount;
extern std::uint16_t ScatterBound;

// The rules the carriers follow: the program's own, or the same walk with
// every load kept (carrier.cpp says where they differ); main may set them
// before the run.
enum class LoadRules : std::uint8_t { kFaithful, kConserving };
extern LoadRules Rules;
