// Watchers look at the surface between ticks, never inside one: a recording,
// a stats file, a progress line. Each says which tick it wants to see next, so
// the tick path pays one comparison a tick however many there are.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "platform/graph.h"

namespace platform {

// A next tick no watcher ever reaches: "ask me no more".
inline constexpr std::uint64_t kNoTick = std::numeric_limits<std::uint64_t>::max();

// The tick `every` ticks after tick, or kNoTick where that would wrap.
inline std::uint64_t TickAfter(std::uint64_t tick, std::uint64_t every) {
  return tick > kNoTick - every ? kNoTick : tick + every;
}

class TickWatcher {
 public:
  virtual ~TickWatcher() = default;

  // The surface after `tick` whole ticks: tick 0 as the ticks begin, then each
  // tick this watcher asked for. Returns the next tick it wants (> tick).
  virtual std::uint64_t Sample(std::uint64_t tick, const Surface& surface) = 0;

  // The ticks are over after `tick` ticks, whether or not that one was
  // sampled. Writes out; returns an empty string, or the one line that says
  // what could not be written.
  virtual std::string Finish(std::uint64_t tick, const Surface& surface) = 0;

  // True once the watcher's output has failed (a closed pipe, a full disk):
  // it is sampled no more, and the run ends after that tick.
  virtual bool Failed() const { return false; }
};

// Which of the watchers that share a tick sees it first: a look that changes
// what the others say of that tick (a freeze found) comes before the reports
// (a stats row, a frame), whenever either was registered.
enum class WatchOrder { kLooksFirst, kReports };

// Registers a watcher; it lives until the watchers finish.
void Watch(std::unique_ptr<TickWatcher> watcher, WatchOrder order = WatchOrder::kReports);

// The calls the tick path makes: tick 0 when the ticks begin, the tick count
// after every tick, and once at the end (again is harmless). Begin and Sample
// say whether an output failed just now, which ends the run.
bool WatchersBegin(const Surface& surface);
bool WatchersSample(std::uint64_t tick, const Surface& surface);
void WatchersFinish(std::uint64_t tick, const Surface& surface);

// The soonest tick any watcher wants; read after every tick, so inline.
extern std::uint64_t next_watched_tick;
inline bool WatchersAfterTick(std::uint64_t tick, const Surface& surface) {
  if (tick >= next_watched_tick) [[unlikely]]
    return WatchersSample(tick, surface);
  return false;
}

}  // namespace platform
