#include "platform/sleep.h"

#include "platform/view.h"

namespace platform {

void SleepUntil(const timespec& deadline) {
  // Long delays are cut into slices so that a window stays responsive.
  constexpr long kSliceNs = 50'000'000;
  for (;;) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long left_ns =
        (deadline.tv_sec - now.tv_sec) * 1'000'000'000LL + (deadline.tv_nsec - now.tv_nsec);
    if (left_ns <= 0) return;
    if (left_ns > kSliceNs) {
      const timespec slice{0, kSliceNs};
      nanosleep(&slice, nullptr);
      if (View* view = ActiveView()) view->KeyWaiting();
    } else {
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
    }
  }
}

}  // namespace platform
