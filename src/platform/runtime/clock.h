// The program's one clock, monotonic, and its one blocking wait on it. The
// web build has its own wait (web/clock.cpp), which gives the browser its turn
// instead.
#pragma once

#include <cstdint>
#include <ctime>

namespace platform {

// Nanoseconds on the monotonic clock.
using Nanos = std::int64_t;
inline constexpr Nanos kMillisecond = 1'000'000;
inline constexpr Nanos kSecond = 1'000'000'000;

inline Nanos Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * kSecond + now.tv_nsec;
}

// Returns at or soon after deadline; at once when it has passed. A signal
// (the break) may end it early, so callers look at the clock again.
void SleepUntil(Nanos deadline);

}  // namespace platform
