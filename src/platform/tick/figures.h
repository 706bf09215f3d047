// The live figures of an interactive run, as one line of text.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// "tick 1,234,567 · 95,000/s · 289 loads · 38 heaps", then " · paused" while
// paused and " · " note when there is one.
std::string FiguresLine(std::uint64_t tick, double ticks_per_second, unsigned loads, unsigned heaps,
                        bool paused, const std::string& note);

// 1234567 as "1,234,567".
std::string WithThousands(std::uint64_t number);

}  // namespace platform
