/*
 * Keeps the registered watchers in one ordered list and caches the soonest tick they want in
 * next_watched_tick. WatchersBegin samples them all at tick 0, WatchersSample only those due, and
 * both then recompute the cache. WatchersFinish empties the list and defers each failure message.
 */
#include "platform/watchers/tick_watcher.h"

#include <algorithm>
#include <vector>

#include "platform/runtime/exit.h"

namespace platform {

std::uint64_t next_watched_tick = kNoTick;

namespace {

struct Watched {
  std::unique_ptr<TickWatcher> watcher;
  WatchOrder order;
  std::uint64_t next_tick = 0;
};

std::vector<Watched> watched;

// Samples w at tick; true when its output failed then.
bool SampleOne(Watched& w, std::uint64_t tick, const Surface& surface) {
  // At least one tick ahead: an answer of 3 at tick 5 becomes 6.
  w.next_tick = std::max(tick + 1, w.watcher->Sample(tick, surface));
  if (!w.watcher->Failed()) return false;
  // Never due again, but still in the list, so Finish is called on it.
  w.next_tick = kNoTick;
  return true;
}

void Reschedule() {
  next_watched_tick = kNoTick;
  for (const Watched& w : watched) next_watched_tick = std::min(next_watched_tick, w.next_tick);
}

}  // namespace

void Watch(std::unique_ptr<TickWatcher> watcher, WatchOrder order) {
  // After those of its order and before the rest.
  const auto after = std::find_if(watched.begin(), watched.end(),
                                  [order](const Watched& w) { return w.order > order; });
  // Leaves next_watched_tick alone; WatchersBegin sets it.
  watched.insert(after, {std::move(watcher), order, 0});
}

bool WatchersBegin(const Surface& surface) {
  bool failed = false;
  for (Watched& w : watched) failed |= SampleOne(w, 0, surface);
  Reschedule();
  return failed;
}

bool WatchersSample(std::uint64_t tick, const Surface& surface) {
  bool failed = false;
  for (Watched& w : watched) {
    // The |= does not short-circuit, so one failure keeps no later watcher from its sample.
    if (tick >= w.next_tick) failed |= SampleOne(w, tick, surface);
  }
  Reschedule();
  return failed;
}

void WatchersFinish(std::uint64_t tick, const Surface& surface) {
  // Taken out first, so a second call finds nothing to finish.
  std::vector<Watched> finishing = std::move(watched);
  watched.clear();
  Reschedule();
  for (Watched& w : finishing) {
    std::string failure = w.watcher->Finish(tick, surface);
    if (!failure.empty()) DeferFailure(std::move(failure), kFileNotWritten);
  }
}

}  // namespace platform
