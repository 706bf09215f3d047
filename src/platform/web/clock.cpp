// The sleep in a web page. The program's stack is put aside (ASYNCIFY) while
// the browser has its turn: it shows the frame and hands over keys.
#include <emscripten.h>

#include "platform/runtime/clock.h"

namespace platform {

void SleepUntil(const timespec& deadline) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long long left_ns =
      (deadline.tv_sec - now.tv_sec) * 1'000'000'000LL + (deadline.tv_nsec - now.tv_nsec);
  if (left_ns <= 0) return;
  // A browser timer may fire early or late; callers look at the clock again.
  emscripten_sleep(static_cast<unsigned>((left_ns + 999'999) / 1'000'000));
}

}  // namespace platform
