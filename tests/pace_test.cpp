// The pace's arithmetic on a clock the test holds.
#include "platform/tick/pace.h"

#include <gtest/gtest.h>

namespace {

using platform::Countdown;
using platform::Every;
using platform::Nanos;
using platform::Schedule;

constexpr Nanos kSecond = 1'000'000'000;

TEST(Schedule, TickKEndsAtTheStartPlusKOverTheRate) {
  const struct {
    std::uint32_t rate;
    std::uint64_t first_tick, tick;
    Nanos end;
  } cases[] = {
      {1, 0, 0, 5 * kSecond},
      {1, 0, 3, 8 * kSecond},
      {3, 0, 1, 5 * kSecond + 333'333'333},
      {3, 0, 3, 6 * kSecond},
      {1000, 10, 1010, 6 * kSecond},
      {100'000'000, 0, 1, 5 * kSecond + 10},
      // Far on, where ticks times nanoseconds would not fit in 64 bits.
      {1000, 0, 2'000'000'000'001, 5 * kSecond + 2'000'000'000 * kSecond + 1'000'000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << "/s, tick " << c.tick);
    Schedule schedule;
    schedule.Start(5 * kSecond, c.first_tick, platform::RatePace(c.rate));
    EXPECT_EQ(schedule.EndOf(c.tick), c.end);
  }
}

TEST(Countdown, TheClockIsReadAboutOnceAMillisecondGrowingAtMostTwofold) {
  Countdown countdown;
  countdown.Restart(0, 0);
  // Ticks of 10 ns: a millisecond holds 100,000, reached by doubling.
  std::uint64_t tick = 0;
  Nanos now = 0;
  std::uint64_t expected = 1;
  for (int look = 0; look < 30; ++look) {
    const std::uint64_t ticks = countdown.Next(now, tick);
    expected = std::min<std::uint64_t>(expected * 2, 100'000);
    ASSERT_EQ(ticks, expected) << "look " << look;
    tick += ticks;
    now += static_cast<Nanos>(ticks) * 10;
  }
  // The ticks slow to 1 ms each: the next look comes after one.
  now += Nanos{100'000} * 1'000'000;
  tick += 100'000;
  EXPECT_EQ(countdown.Next(now, tick), 1u);
  // A clock that did not move doubles at most.
  EXPECT_EQ(countdown.Next(now, tick + 1), 2u);
}

TEST(Countdown, NeverMoreThanTheCap) {
  Countdown countdown;
  countdown.Restart(0, 0);
  std::uint64_t ticks = 0, tick = 0;
  for (int look = 0; look < 40; ++look) tick += ticks = countdown.Next(look + 1, tick);
  EXPECT_EQ(ticks, Countdown::kMaxTicks);
}

TEST(Every, DueAtOnceThenOnceAnInterval) {
  Every every(100);
  EXPECT_TRUE(every.Due(5));
  every.Done(5);
  EXPECT_FALSE(every.Due(5));
  EXPECT_FALSE(every.Due(104));
  EXPECT_TRUE(every.Due(105));
}

// A frame that takes longer than a refresh is next due three times its
// length after it ended: the ticks keep three quarters of the time whatever
// a present costs. A quick one keeps the interval from its start.
TEST(Every, AfterSomethingSlowItWaitsThreeTimesAsLong) {
  const struct {
    Nanos start, end;  // of what was done
    Nanos not_due, due;
  } cases[] = {
      {0, 1, 99, 100},        // quick: the interval from the start
      {0, 25, 99, 100},       // a quarter of the interval: still the interval
      {0, 50, 199, 200},      // half: 50 + 150
      {10, 310, 1209, 1210},  // three intervals: 310 + 900
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.end - c.start);
    Every every(100);
    every.DoneTaking(c.start, c.end);
    EXPECT_FALSE(every.Due(c.not_due));
    EXPECT_TRUE(every.Due(c.due));
  }
}

using platform::DelayPace;
using platform::Pace;
using platform::RatePace;

constexpr Nanos kMs = 1'000'000;

TEST(Paces, ADelayIsItsWholeRateUpToASecondAndItselfBeyond) {
  EXPECT_EQ(DelayPace(0), Pace{}) << "flat out";
  EXPECT_EQ(DelayPace(30), RatePace(33));
  EXPECT_EQ(DelayPace(1000), RatePace(1));
  EXPECT_EQ(DelayPace(1001), (Pace{1, 1001 * kMs}));
  EXPECT_EQ(DelayPace(5000), (Pace{1, 5000 * kMs}));
  EXPECT_EQ(DelayPace(65535), (Pace{1, 65535 * kMs}));
}

TEST(Paces, ScheduledAtALongDelayATickEndsThatLongAfterTheLast) {
  Schedule schedule;
  schedule.Start(5 * kSecond, 0, DelayPace(5000));
  EXPECT_EQ(schedule.EndOf(1), 10 * kSecond);
  EXPECT_EQ(schedule.EndOf(3), 20 * kSecond);
}

TEST(Paces, FasterDoublesUpToFlatOutSlowerHalvesDownToTheSlowest) {
  const Pace one_a_second = RatePace(1), longest = DelayPace(65'535);
  const struct {
    Pace from, faster, slowest, slower;
  } cases[] = {
      {RatePace(1), RatePace(2), one_a_second, RatePace(1)},
      {RatePace(1), RatePace(2), longest, {1, 2000 * kMs}},
      {RatePace(2), RatePace(4), one_a_second, RatePace(1)},
      {RatePace(33), RatePace(66), one_a_second, RatePace(16)},
      {RatePace(50'000'000), RatePace(100'000'000), one_a_second, RatePace(25'000'000)},
      {RatePace(50'000'001), Pace{}, one_a_second, RatePace(25'000'000)},  // past the highest
      {DelayPace(1500), RatePace(1), longest, {1, 3000 * kMs}},
      {DelayPace(5000), {1, 2500 * kMs}, longest, {1, 10'000 * kMs}},
      {DelayPace(40'000), {1, 20'000 * kMs}, longest, longest},
      {longest, {1, 32'767'500'000}, longest, longest},  // the slowest stays
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.from.ticks << " per " << c.from.span << " ns, slowest " << c.slowest.span);
    EXPECT_EQ(platform::Faster(c.from), c.faster);
    EXPECT_EQ(platform::Slower(c.from, 0, c.slowest), c.slower);
  }
  EXPECT_EQ(platform::Faster(Pace{}), Pace{});
}

// The pace keys go down to one a second, as they always have; a run that
// started slower than that goes down from its own pace.
TEST(Paces, TheSlowestIsOneASecondUnlessTheRunStartedSlower) {
  EXPECT_EQ(platform::SlowestFrom(Pace{}), RatePace(1));
  EXPECT_EQ(platform::SlowestFrom(RatePace(1)), RatePace(1));
  EXPECT_EQ(platform::SlowestFrom(DelayPace(30)), RatePace(1));
  EXPECT_EQ(platform::SlowestFrom(DelayPace(1000)), RatePace(1));
  EXPECT_EQ(platform::SlowestFrom(DelayPace(1001)), DelayPace(65'535));
  EXPECT_EQ(platform::SlowestFrom(DelayPace(5000)), DelayPace(65'535));
}

TEST(Paces, FlatOutSlowerHalvesWhatItManaged) {
  const Pace slowest = RatePace(1);
  EXPECT_EQ(platform::Slower(Pace{}, 18e6, slowest), RatePace(9'000'000));
  EXPECT_EQ(platform::Slower(Pace{}, 0, slowest), RatePace(1));
  EXPECT_EQ(platform::Slower(Pace{}, 1e9, slowest), RatePace(50'000'000));
}

// Paused at flat out, the run reaches no ticks; slower still halves what it
// was reaching before the pause, not one tick a second.
TEST(Speedometer, APauseHoldsTheSpeedReached) {
  platform::Speedometer speed(100 * kMs);
  speed.Hold(0, 0);
  speed.Measure(50 * kMs, 1'000'000);
  EXPECT_EQ(speed.reached(), 0) << "not a span over yet";
  speed.Measure(100 * kMs, 2'000'000);
  EXPECT_EQ(speed.reached(), 20e6);
  // Paused for a while: the looks hold the count.
  for (Nanos now = 100 * kMs; now <= 5 * kSecond; now += 20 * kMs) speed.Hold(now, 2'000'000);
  EXPECT_EQ(speed.reached(), 20e6);
  EXPECT_EQ(platform::Slower(Pace{}, speed.reached(), RatePace(1)), RatePace(10'000'000));
  // Resumed, the pause is not in the next speed.
  speed.Measure(5 * kSecond + 100 * kMs, 3'000'000);
  EXPECT_EQ(speed.reached(), 10e6);
}

// Whatever the pace a run starts at, slower is never faster and faster
// never slower.
TEST(Paces, NeitherEverGoesTheOtherWay) {
  for (int start = 1; start <= 65'535; start += 7) {
    const Pace pace = DelayPace(static_cast<std::uint16_t>(start));
    const Pace slowest = platform::SlowestFrom(pace);
    SCOPED_TRACE(start);
    const Pace slower = platform::Slower(pace, 0, slowest);
    const Pace faster = platform::Faster(pace);
    if (pace == slowest) {
      EXPECT_EQ(slower, pace);
    } else {
      EXPECT_LT(slower.PerSecond(), pace.PerSecond());
    }
    EXPECT_TRUE(faster.flat_out() || faster.PerSecond() > pace.PerSecond());
  }
}

}  // namespace
