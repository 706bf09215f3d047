// The program's one clock, monotonic, its one blocking wait on it, the turn
// of what shares the program's thread, and the time of day. The web build has
// its own (web/clock.cpp): the wait and the turn give the browser its turn.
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

// Hundredths of a second since local midnight, by the wall clock.
std::uint32_t TimeOfDayHundredths();

// Returns at or soon after deadline; at once when it has passed. A signal
// (the break) may end it early, so callers look at the clock again.
void SleepUntil(Nanos deadline);

// Lets what shares the program's thread have its turn, when one is due: in a
// page the browser, which shows the frames and hands over the keys only then;
// natively nothing does. Each look at the keyboard takes one, so that a run
// flat out, which never sleeps, still gets its keys.
void TakeTurn();

}  // namespace platform
