// The blocking sleep of the tick delay. The native build sleeps the thread
// (sleep_posix.cpp); the web build gives the browser its turn meanwhile
// (sleep_web.cpp).
#pragma once

#include <ctime>

namespace platform {

// Returns once CLOCK_MONOTONIC has reached deadline.
void SleepUntil(const timespec& deadline);

}  // namespace platform
