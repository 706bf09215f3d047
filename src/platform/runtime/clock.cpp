#include "platform/runtime/clock.h"

namespace platform {

void SleepUntil(Nanos deadline) {
  const timespec until{static_cast<time_t>(deadline / kSecond),
                       static_cast<long>(deadline % kSecond)};
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
}

void TakeTurn() {}

}  // namespace platform
