// The live figures of an interactive run, as one line of text.
#pragma once

#include <cstdint>
#include <string>

#include "platform/graph.h"

namespace platform {

// "tick 1,234,567 · 95,000/s · 289 loads", then " · paused" while paused and
// " · " note when there is one.
std::string FiguresLine(std::uint64_t tick, double ticks_per_second, unsigned loads, bool paused,
                        const std::string& note);

// The loads left by the census rule: pixels of colour 1 and of colour 3.
unsigned LoadsLeft(const Surface& surface);

// 1234567 as "1,234,567".
std::string WithThousands(std::uint64_t number);

}  // namespace platform
