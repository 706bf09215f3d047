// The watchers' order at a shared tick, and the tick's delay as Delay asks it.
#include "platform/watchers/tick_watcher.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/console.h"
#include "platform/graph.h"
#include "platform/runtime/clock.h"
#include "platform/setup.h"
#include "support/process.h"

namespace {

using testing_support::RunInChild;

// Writes its letter and the tick to standard output at every tick.
class Noting : public platform::TickWatcher {
 public:
  explicit Noting(char letter) : letter_(letter) {}
  std::uint64_t Sample(std::uint64_t tick, const platform::Surface&) override {
    std::printf("%c%u ", letter_, unsigned(tick));
    return tick + 1;
  }
  std::string Finish(std::uint64_t, const platform::Surface&) override { return {}; }

 private:
  char letter_;
};

TEST(TickWatchers, ALookSeesEachTickBeforeTheReportsWhenEverRegistered) {
  const auto outcome = RunInChild([] {
    using platform::WatchOrder;
    platform::Watch(std::make_unique<Noting>('r'));
    platform::Watch(std::make_unique<Noting>('L'), WatchOrder::kLooksFirst);
    platform::Watch(std::make_unique<Noting>('s'), WatchOrder::kReports);
    platform::Watch(std::make_unique<Noting>('M'), WatchOrder::kLooksFirst);
    platform::WatchersBegin(platform::shared_surface);
    platform::WatchersSample(1, platform::shared_surface);
  });
  EXPECT_EQ(outcome.out, "L0 M0 r0 s0 L1 M1 r1 s1 ");
}

// Noting, whose output fails from tick `from` on.
class FailingFrom : public Noting {
 public:
  FailingFrom(char letter, std::uint64_t from) : Noting(letter), from_(from) {}
  std::uint64_t Sample(std::uint64_t tick, const platform::Surface& surface) override {
    failed_ = tick >= from_;
    return Noting::Sample(tick, surface);
  }
  bool Failed() const override { return failed_; }

 private:
  std::uint64_t from_;
  bool failed_ = false;
};

// The tick an output fails at is said once, for the run to end after it, and
// that watcher is sampled no more; the others are.
TEST(TickWatchers, AnOutputThatFailsIsSaidOnceAndSampledNoMore) {
  const auto outcome = RunInChild([] {
    platform::Watch(std::make_unique<Noting>('a'));
    platform::Watch(std::make_unique<FailingFrom>('f', 2));
    std::printf("%d ", platform::WatchersBegin(platform::shared_surface));
    for (std::uint64_t tick = 1; tick <= 3; ++tick)
      std::printf("%d ", platform::WatchersSample(tick, platform::shared_surface));
  });
  EXPECT_EQ(outcome.out, "a0 f0 0 a1 f1 0 a2 f2 1 a3 0 ");
}

// Each tick sleeps what Delay asks, not what the colony said ahead; the
// settings' delay replaces both.
TEST(TickDelay, EachTickSleepsWhatItAsksUnlessReplaced) {
  const struct {
    std::optional<std::uint16_t> replaced;
    std::uint16_t told_ms, asked_ms;
    bool slept_asked;
  } cases[] = {{std::nullopt, 1, 150, true}, {std::uint16_t{1}, 1, 150, false}};
  for (const auto& c : cases) {
    const auto outcome = RunInChild([&] {
      platform::Settings settings;
      settings.display = platform::DisplayKind::kNone;
      settings.delay_ms = c.replaced;
      platform::Configure(settings);
      platform::TellColonyFacts({.tick_delay_ms = c.told_ms});
      std::int16_t driver = 1, mode = 1;
      InitGraph(driver, mode, "");
      TicksBegin();
      const platform::Nanos start = platform::Now();
      for (int tick = 0; tick < 4; ++tick) Delay(c.asked_ms);
      std::printf("%d", (platform::Now() - start) >= 4 * c.asked_ms * platform::kMillisecond);
    });
    EXPECT_EQ(outcome.out, c.slept_asked ? "1" : "0") << outcome.err;
  }
}

}  // namespace
