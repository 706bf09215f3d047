#include "platform/web/chart.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdint>

#include "platform/runtime/colony_facts.h"
#include "platform/watchers/heap_stats.h"

namespace platform {
namespace {

// A point each 1/16 of the tick reached, so that every decade has the same
// number; but not more than 1,000 a second (each costs a count of the
// heaps), and not fewer than the figures' 4.
constexpr std::uint64_t kPointsPerTickDoubling = 16;
constexpr double kShortestMs = 1;
constexpr double kLongestMs = 250;

// clang-format off
// Held is the loads the carriers hold under the conserving rules, where they
// are kept apart from the ground's; -1 under the faithful ones.
EM_JS(void, SendPoint, (double tick, int loads, int heaps, int held), {
  if (Module.chartPoint) Module.chartPoint(tick, loads, heaps, held);
});
// clang-format on

class ChartFeed : public TickWatcher {
 public:
  std::uint64_t Sample(std::uint64_t tick, const Surface& surface) override {
    Send(tick, surface);
    const double now = emscripten_get_now();
    if (tick > last_tick_ && now > last_ms_) per_ms_ = (tick - last_tick_) / (now - last_ms_);
    last_tick_ = tick;
    last_ms_ = now;
    const auto within = [this](double ms) { return static_cast<std::uint64_t>(per_ms_ * ms); };
    const std::uint64_t step = std::clamp(tick / kPointsPerTickDoubling, within(kShortestMs),
                                          std::max(within(kShortestMs), within(kLongestMs)));
    return TickAfter(tick, std::max<std::uint64_t>(step, 1));
  }

  std::string Finish(std::uint64_t tick, const Surface& surface) override {
    Send(tick, surface);
    return {};
  }

 private:
  static void Send(std::uint64_t tick, const Surface& surface) {
    const HeapStats stats = MeasureHeaps(surface, tick);
    SendPoint(static_cast<double>(tick), static_cast<int>(stats.census),
              static_cast<int>(stats.heaps),
              ColonyTold().conserving ? static_cast<int>(stats.held) : -1);
  }

  std::uint64_t last_tick_ = 0;
  double last_ms_ = 0;
  double per_ms_ = 0;
};

}  // namespace

std::unique_ptr<TickWatcher> OpenChartFeed() {
  return std::make_unique<ChartFeed>();
}

}  // namespace platform
