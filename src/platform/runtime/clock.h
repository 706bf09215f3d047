// The one blocking wait of the program, on the monotonic clock. A web build
// provides its own (sleep_web.cpp), which yields to the browser instead.
#pragma once

#include <ctime>

namespace platform {

// Returns at or soon after deadline (CLOCK_MONOTONIC); at once when it has passed.
void SleepUntil(const timespec& deadline);

}  // namespace platform
