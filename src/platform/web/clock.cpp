// The sleep in a web page, the turn between two looks at the keyboard, and
// the time of day.
// The program's stack is put aside (ASYNCIFY) while the browser has its turn:
// it shows the frame and hands over keys. Both are direct calls, so that
// ASYNCIFY instruments only what leads to them (web.cmake).
#include <emscripten.h>

#include "platform/runtime/clock.h"

namespace platform {
namespace {

// The least time between two turns at the keyboard: taking several waiting
// keys in a row costs one turn.
constexpr double kRunBetweenTurnsMs = 8;
double last_turn_ms = 0;

// An asynchronous import as EM_ASYNC_JS makes one, but woken as
// emscripten_sleep wakes: through callUserCallback, which takes the exit()
// that ends a run for what it is. Woken from a promise, it was an uncaught
// error at every run's end.
#define COLONY_SLEEP_JS(ret, name, params, ...) \
  _EM_JS(ret, name, __asyncjs__##name, params, #__VA_ARGS__)

// A task of its own, posted rather than timed: a timer's minimum delay would
// cost every turn 4 ms.
// clang-format off
COLONY_SLEEP_JS(void, GiveBrowserATurn, (), {
  return Asyncify.handleSleep(function(wakeUp) {
    const channel = new MessageChannel();
    runtimeKeepalivePush();
    channel.port1.onmessage = function() {
      runtimeKeepalivePop();
      callUserCallback(wakeUp);
    };
    channel.port2.postMessage(0);
  });
});
// clang-format on

// The browser's own local time: the C library's would bring the time zone
// machinery into the page.
// clang-format off
EM_JS(double, LocalHundredths, (), {
  const now = new Date();
  return ((now.getHours() * 60 + now.getMinutes()) * 60 + now.getSeconds()) * 100 +
         Math.floor(now.getMilliseconds() / 10);
});
// clang-format on

}  // namespace

std::uint32_t TimeOfDayHundredths() {
  return static_cast<std::uint32_t>(LocalHundredths());
}

void SleepUntil(Nanos deadline) {
  const Nanos left = deadline - Now();
  if (left <= 0) return;
  // A browser timer may fire early or late; callers look at the clock again.
  emscripten_sleep(static_cast<unsigned>((left + kMillisecond - 1) / kMillisecond));
}

void TakeTurn() {
  if (emscripten_get_now() - last_turn_ms < kRunBetweenTurnsMs) return;
  GiveBrowserATurn();
  last_turn_ms = emscripten_get_now();
}

}  // namespace platform
