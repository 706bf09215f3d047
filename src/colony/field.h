// The field the carriers walk and the loads lie on.
#pragma once

#include <cstdint>

// Field bounds: carriers walk and loads lie within Left..Right, Top..Bottom.
// Set by RunColony before any carrier exists; read by every carrier step.
extern std::int16_t Left;
extern std::int16_t Top;
extern std::int16_t Right;
extern std::int16_t Bottom;
