// The sleep in a web page. The program's stack is put aside (ASYNCIFY) while
// the browser has its turn: it shows the frame and hands over keys.
#include <emscripten.h>

#include "platform/runtime/clock.h"

namespace platform {

void SleepUntil(Nanos deadline) {
  const Nanos left = deadline - Now();
  if (left <= 0) return;
  // A browser timer may fire early or late; callers look at the clock again.
  emscripten_sleep(static_cast<unsigned>((left + kMillisecond - 1) / kMillisecond));
}

}  // namespace platform
