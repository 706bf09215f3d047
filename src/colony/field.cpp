#include "colony/field.h"

std::int16_t Left;
std::int16_t Top;
std::int16_t Right;
std::int16_t Bottom;

std::uint16_t LoadCount;

std::uint16_t CarrierCount = 10;
std::uint16_t ScatterBound = 300;
LoadRules Rules = LoadRules::kFaithful;
