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
    schedule.Start(5 * kSecond, c.first_tick, c.rate);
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

TEST(Rates, FasterDoublesToFlatOutSlowerHalvesToOne) {
  EXPECT_EQ(platform::FasterRate(1), 2u);
  EXPECT_EQ(platform::FasterRate(33), 66u);
  EXPECT_EQ(platform::FasterRate(50'000'000), 100'000'000u);
  EXPECT_EQ(platform::FasterRate(50'000'001), 0u) << "past the highest rate: flat out";
  EXPECT_EQ(platform::FasterRate(0), 0u);
  EXPECT_EQ(platform::SlowerRate(2, 0), 1u);
  EXPECT_EQ(platform::SlowerRate(1, 0), 1u);
  EXPECT_EQ(platform::SlowerRate(0, 18e6), 9'000'000u) << "flat out halves what it managed";
  EXPECT_EQ(platform::SlowerRate(0, 0), 1u);
  EXPECT_EQ(platform::SlowerRate(0, 1e9), 50'000'000u);
}

}  // namespace
