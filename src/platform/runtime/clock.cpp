/*
 * Takes the time of day from the wall clock, but sleeps on the monotonic clock that Now reads.
 */
#include "platform/runtime/clock.h"

#include <chrono>

namespace platform {

std::uint32_t TimeOfDayHundredths() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const auto since_epoch = now.time_since_epoch();
  // Milliseconds past the whole second, cut down to hundredths: 987 gives 98.
  const auto hundredths =
      std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count() % 1000 / 10;
  return static_cast<std::uint32_t>(
      ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 100 + hundredths);
}

void SleepUntil(Nanos deadline) {
  const timespec until{static_cast<time_t>(deadline / kSecond),
                       static_cast<long>(deadline % kSecond)};
  // The deadline is absolute, so time lost before this call does not lengthen the wait.
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
}

void TakeTurn() {}

}  // namespace platform
