// The arithmetic of the pace, apart from any clock so that tests can drive it:
// when a tick is due, when the clock is next worth reading, when a frame is.
// Times are nanoseconds on the monotonic clock.
#pragma once

#include <cstdint>

namespace platform {

using Nanos = std::int64_t;

// N ticks a second from a start: tick k after the start ends at start + k / N.
class Schedule {
 public:
  void Start(Nanos now, std::uint64_t tick, std::uint32_t rate);
  Nanos EndOf(std::uint64_t tick) const;
  std::uint32_t rate() const { return rate_; }

 private:
  Nanos start_ = 0;
  std::uint64_t first_tick_ = 0;
  std::uint32_t rate_ = 1;
};

// How many ticks to run before the clock is read again: about a millisecond's
// worth at the speed last measured, so fast ticks pay for a clock read only
// once in thousands. It grows at most twofold a time, so one quick spell cannot
// make the keys wait long.
class Countdown {
 public:
  void Restart(Nanos now, std::uint64_t tick);
  // Called at a clock read after tick; returns the ticks until the next one.
  std::uint64_t Next(Nanos now, std::uint64_t tick);

  static constexpr Nanos kLookEvery = 1'000'000;
  static constexpr std::uint64_t kMaxTicks = 1 << 20;

 private:
  Nanos last_now_ = 0;
  std::uint64_t last_tick_ = 0;
  std::uint64_t ticks_ = 1;
};

// Something done at most once an interval: a frame, a look at the keys.
class Every {
 public:
  explicit Every(Nanos interval) : interval_(interval) {}
  void SetInterval(Nanos interval) { interval_ = interval; }
  bool Due(Nanos now) const { return !done_ || now - last_ >= interval_; }
  void Done(Nanos now) {
    done_ = true;
    last_ = now;
  }
  Nanos interval() const { return interval_; }

 private:
  Nanos interval_;
  Nanos last_ = 0;
  bool done_ = false;
};

// The next pace up or down, in ticks a second (0 for flat out): double or
// halve, from 1 a second up to flat out past the highest rate.
inline constexpr std::uint32_t kMaxRate = 100'000'000;
std::uint32_t FasterRate(std::uint32_t rate);
std::uint32_t SlowerRate(std::uint32_t rate, double measured_per_second);

}  // namespace platform
