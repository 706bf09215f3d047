#include "main/frozen_look.h"

#include <memory>

#include "colony/colony_run.h"
#include "platform/tick/keys.h"
#include "platform/watchers/tick_watcher.h"

namespace {

// A look first, so that a row of the tick the freeze is found at says so.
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

// Where nothing shows what the look finds, it still runs on fields up to this
// size, so that a frozen run skips its periods: its copies of the field cost
// 4 MB there at most.
constexpr std::uint64_t kLookedAtAnywayPixels = std::uint64_t{2} << 20;

}  // namespace

void WatchForFreeze(const platform::Settings& settings) {
  const std::uint64_t pixels = std::uint64_t{settings.field_width} * settings.field_height;
  const bool shown = !settings.stats_path.empty() || settings.interactive;
  if (!shown && !settings.end_when_frozen && pixels > kLookedAtAnywayPixels) return;
  platform::Watch(std::make_unique<FrozenLook>(settings.end_when_frozen),
                  platform::WatchOrder::kLooksFirst);
}
