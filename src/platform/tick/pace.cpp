#include "platform/tick/pace.h"

#include <algorithm>

namespace platform {

Pace RatePace(std::uint32_t per_second) {
  return Pace{per_second, kSecond};
}

// Up to a second, the whole rate a delay comes to, as the pace has always
// been; beyond, the delay itself, which no rate of whole ticks can be.
Pace DelayPace(std::uint16_t ms) {
  if (ms == 0) return Pace{};
  if (ms <= 1000) return RatePace(1000u / ms);
  return Pace{1, ms * kMillisecond};
}

void Schedule::Start(Nanos now, std::uint64_t tick, Pace pace) {
  start_ = now;
  first_tick_ = tick;
  pace_ = pace.flat_out() ? RatePace(1) : pace;
}

Nanos Schedule::EndOf(std::uint64_t tick) const {
  const std::uint64_t k = tick - first_tick_;
  // Whole spans and the rest apart, so that no product overflows.
  const std::uint64_t spans = k / pace_.ticks;
  const std::uint64_t rest = k % pace_.ticks;
  return start_ + static_cast<Nanos>(spans) * pace_.span +
         static_cast<Nanos>(rest * static_cast<std::uint64_t>(pace_.span) / pace_.ticks);
}

void Countdown::Restart(Nanos now, std::uint64_t tick) {
  last_now_ = now;
  last_tick_ = tick;
  ticks_ = 1;
}

std::uint64_t Countdown::Next(Nanos now, std::uint64_t tick) {
  const Nanos elapsed = now - last_now_;
  const std::uint64_t ran = tick - last_tick_;
  last_now_ = now;
  last_tick_ = tick;
  std::uint64_t wanted = 1;
  if (elapsed > 0) {
    wanted = static_cast<std::uint64_t>(static_cast<double>(ran) * kLookEvery / elapsed);
  } else {
    wanted = ticks_ * 2;
  }
  ticks_ = std::clamp<std::uint64_t>(wanted, 1, std::min(ticks_ * 2, kMaxTicks));
  return ticks_;
}

void Speedometer::Measure(Nanos now, std::uint64_t tick) {
  if (now - since_ < over_) return;
  reached_ = static_cast<double>(tick - since_tick_) * kSecond / static_cast<double>(now - since_);
  Hold(now, tick);
}

Pace Faster(Pace pace) {
  if (pace.flat_out()) return pace;
  if (pace.span > kSecond) {
    // Slower than one a second: half the time a tick, until a whole rate is
    // the nearer double.
    if (pace.span / 2 > kSecond) return Pace{1, pace.span / 2};
    return RatePace(1);
  }
  return pace.ticks > kMaxRate / 2 ? Pace{} : RatePace(pace.ticks * 2);
}

Pace SlowestFrom(Pace start) {
  if (!start.flat_out() && start.span > kSecond) return DelayPace(kLongestDelayMs);
  return RatePace(1);
}

Pace Slower(Pace pace, double measured_per_second, Pace slowest) {
  if (pace.flat_out()) {
    const double half = measured_per_second / 2;
    return RatePace(half >= kMaxRate
                        ? kMaxRate / 2
                        : std::max<std::uint32_t>(1, static_cast<std::uint32_t>(half)));
  }
  if (pace.span == kSecond && pace.ticks >= 2) return RatePace(pace.ticks / 2);
  // One tick a second or fewer: twice the time a tick, up to the slowest.
  const Nanos a_tick = pace.span / pace.ticks;
  const Nanos slowest_tick = slowest.span / slowest.ticks;
  return Pace{1, std::max(a_tick, std::min(2 * a_tick, slowest_tick))};
}

}  // namespace platform
