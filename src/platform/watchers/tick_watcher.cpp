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

void Reschedule() {
  next_watched_tick = kNoTick;
  for (const Watched& w : watched) next_watched_tick = std::min(next_watched_tick, w.next_tick);
}

}  // namespace

void Watch(std::unique_ptr<TickWatcher> watcher, WatchOrder order) {
  // After those of its order and before the rest.
  const auto after = std::find_if(watched.begin(), watched.end(),
                                  [order](const Watched& w) { return w.order > order; });
  watched.insert(after, {std::move(watcher), order, 0});
}

void WatchersBegin(const Surface& surface) {
  for (Watched& w : watched) w.next_tick = w.watcher->Sample(0, surface);
  Reschedule();
}

void WatchersSample(std::uint64_t tick, const Surface& surface) {
  for (Watched& w : watched) {
    if (tick >= w.next_tick) w.next_tick = std::max(tick + 1, w.watcher->Sample(tick, surface));
  }
  Reschedule();
}

void WatchersFinish(std::uint64_t tick, const Surface& surface) {
  std::vector<Watched> finishing = std::move(watched);
  watched.clear();
  Reschedule();
  for (Watched& w : finishing) {
    std::string failure = w.watcher->Finish(tick, surface);
    if (!failure.empty()) DeferFailure(std::move(failure), kFileNotWritten);
  }
}

}  // namespace platform
