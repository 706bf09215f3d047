// The program's run: open the surface, run the colony, close the surface and
// report the loads left.
#pragma once

#include <cstdint>

// Handed to InitGraph, which may write back into them; nothing reads them after.
extern std::int16_t GraphDriver;
extern std::int16_t GraphMode;

// Ends the program; it does not return.
[[noreturn]] void RunSequence();
