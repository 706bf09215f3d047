#include "platform/runtime/clock.h"

namespace platform {

void SleepUntil(const timespec& deadline) {
  // A signal (the break) may end it early; callers look at the clock again.
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
}

}  // namespace platform
