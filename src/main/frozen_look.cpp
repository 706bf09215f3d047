#include "main/frozen_look.h"

#include <memory>

#include "colony/colony_run.h"
#include "platform/tick/keys.h"
#include "platform/watchers/tick_watcher.h"

namespace {

// Registered before the stats file, so that a row of the tick the freeze is
// found at says so.
class FrozenLook : public platform::TickWatcher {
 public:
  explicit FrozenLook(bool stop) : stop_(stop) {}

  std::uint64_t Sample(std::uint64_t tick, const platform::Surface&) override {
    const auto next = LookForFreeze(tick);
    const auto freeze = FrozenSince();
    if (stop_ && freeze && !ending_) {
      // The first tick from here on whose state is that of the freeze's
      // first tick: the census, the snapshot and the last row are its own.
      const std::uint64_t cycles = (tick - freeze->since + freeze->period - 1) / freeze->period;
      platform::EndAfterTick(freeze->since + cycles * freeze->period);
      ending_ = true;
    }
    return next.value_or(platform::kNoTick);
  }

  std::string Finish(std::uint64_t, const platform::Surface&) override { return {}; }

 private:
  bool stop_;
  bool ending_ = false;
};

}  // namespace

void WatchForFreeze(const platform::Settings& settings) {
  if (settings.stats_path.empty() && !settings.interactive && !settings.end_when_frozen) return;
  platform::Watch(std::make_unique<FrozenLook>(settings.end_when_frozen));
}
