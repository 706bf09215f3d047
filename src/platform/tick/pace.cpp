#include "platform/tick/pace.h"

#include <algorithm>

namespace platform {

constexpr Nanos kSecond = 1'000'000'000;

void Schedule::Start(Nanos now, std::uint64_t tick, std::uint32_t rate) {
  start_ = now;
  first_tick_ = tick;
  rate_ = std::max<std::uint32_t>(rate, 1);
}

Nanos Schedule::EndOf(std::uint64_t tick) const {
  const std::uint64_t k = tick - first_tick_;
  // Whole seconds and the rest apart, so that no product overflows.
  const std::uint64_t seconds = k / rate_;
  const std::uint64_t rest = k % rate_;
  return start_ + static_cast<Nanos>(seconds) * kSecond +
         static_cast<Nanos>(rest * kSecond / rate_);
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

std::uint32_t FasterRate(std::uint32_t rate) {
  if (rate == 0 || rate > kMaxRate / 2) return 0;
  return rate * 2;
}

std::uint32_t SlowerRate(std::uint32_t rate, double measured_per_second) {
  if (rate == 0) {
    const double half = measured_per_second / 2;
    return half >= kMaxRate ? kMaxRate / 2
                            : std::max<std::uint32_t>(1, static_cast<std::uint32_t>(half));
  }
  return std::max<std::uint32_t>(1, rate / 2);
}

}  // namespace platform
