// The arithmetic of the pace, apart from any clock so that tests can drive it:
// when a tick is due, when the clock is next worth reading, when a frame is.
// Times are nanoseconds on the monotonic clock (clock.h).
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/runtime/clock.h"

namespace platform {

// A pace: `ticks` ticks every `span` nanoseconds. A rate is so many a second;
// slower than one a second (a long delay), one tick every so long. Kept as a
// fraction so that neither rounds to the other. No ticks is flat out.
struct Pace {
  std::uint32_t ticks = 0;
  Nanos span = kSecond;
  bool flat_out() const { return ticks == 0; }
  double PerSecond() const { return ticks * 1e9 / static_cast<double>(span); }
  friend bool operator==(const Pace&, const Pace&) = default;
};

// N ticks a second (0: flat out), and the pace of a delay of ms a tick.
Pace RatePace(std::uint32_t per_second);
Pace DelayPace(std::uint16_t ms);

// Ticks at a pace from a start: tick k after the start ends at
// start + k * span / ticks.
class Schedule {
 public:
  void Start(Nanos now, std::uint64_t tick, Pace pace);
  Nanos EndOf(std::uint64_t tick) const;
  Pace pace() const { return pace_; }

 private:
  Nanos start_ = 0;
  std::uint64_t first_tick_ = 0;
  Pace pace_ = RatePace(1);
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

  static constexpr Nanos kLookEvery = kMillisecond;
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
  // Done, by something that ran from start to end. One that took longer
  // than a quarter of the interval is next due three times its length after
  // it ended, so that however slow (a present to a huge window drawn in
  // software) it never takes more than a quarter of the time.
  void DoneTaking(Nanos start, Nanos end) {
    Done(std::max(start, end + kSlowShare * (end - start) - interval_));
  }
  Nanos interval() const { return interval_; }

 private:
  static constexpr Nanos kSlowShare = 3;
  Nanos interval_;
  Nanos last_ = 0;
  bool done_ = false;
};

// The speed a run reaches, measured over spans of at least `over`. A pause
// holds it: paused, the run reaches nothing, but what it was reaching before
// is what halving from flat out halves.
class Speedometer {
 public:
  explicit Speedometer(Nanos over) : over_(over) {}
  // Counts from here, keeping the speed reached: at the start, and while paused.
  void Hold(Nanos now, std::uint64_t tick) {
    since_ = now;
    since_tick_ = tick;
  }
  // At a look while running: a span over, the speed across it.
  void Measure(Nanos now, std::uint64_t tick);
  double reached() const { return reached_; }

 private:
  Nanos over_;
  Nanos since_ = 0;
  std::uint64_t since_tick_ = 0;
  double reached_ = 0;
};

// The next pace up or down: double or halve, from the slowest up to flat out
// past the highest rate. Flat out, slower is half the speed measured. Neither
// ever goes the other way.
inline constexpr std::uint32_t kMaxRate = 100'000'000;
inline constexpr std::uint16_t kLongestDelayMs = 65'535;
Pace Faster(Pace pace);
Pace Slower(Pace pace, double measured_per_second, Pace slowest);

// The slowest pace of a run that started at start: one tick a second, as the
// pace keys have always gone; for a run that started slower than that, one
// tick in the longest delay.
Pace SlowestFrom(Pace start);

}  // namespace platform
