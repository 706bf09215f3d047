#include "platform/tick/figures.h"

#include <cmath>
#include <cstdint>

namespace platform {
namespace {

// Seconds to the millisecond as printf's "%.3f" rounds them (to the nearest,
// a tie to even), without trailing zeros: "5", "65.535". Worked out in whole
// numbers, so that the page carries no formatted printing (bench/web.mjs
// weighs it).
std::string Seconds(double seconds) {
  int exponent = 0;
  const double fraction = std::frexp(seconds, &exponent);
  // seconds = mantissa * 2^exponent exactly; its thousand fits in 63 bits.
  const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  exponent -= 53;
  const std::uint64_t thousand = mantissa * 1000;
  std::uint64_t millis = exponent >= 0 ? thousand << exponent : 0;
  if (exponent < 0 && exponent > -64) {
    const int shift = -exponent;
    millis = thousand >> shift;
    const std::uint64_t rest = thousand - (millis << shift), half = std::uint64_t{1} << (shift - 1);
    if (rest > half || (rest == half && millis % 2 == 1)) ++millis;
  }
  std::string shown = std::to_string(millis / 1000);
  if (millis % 1000 == 0) return shown;
  std::string decimals = std::to_string(1000 + millis % 1000).substr(1);
  while (decimals.back() == '0') decimals.pop_back();
  return shown + "." + decimals;
}

}  // namespace

FiguresParts FiguresPartsOf(const Figures& figures) {
  std::string pace;
  if (!figures.paused) {
    pace = WithThousands(static_cast<std::uint64_t>(figures.ticks_per_second + 0.5)) + "/s";
  } else if (figures.resume_rate == 0) {
    pace = "paused, resumes flat out";
  } else if (figures.resume_rate < 1) {
    pace = "paused, resumes at 1 tick every " + Seconds(1 / figures.resume_rate) + " s";
  } else {
    pace = "paused, resumes at " +
           WithThousands(static_cast<std::uint64_t>(figures.resume_rate + 0.5)) + "/s";
  }
  FiguresParts parts;
  // A note (a snapshot written) comes first and takes its turn: the figures
  // make room for it.
  if (!figures.note.empty()) parts.push_back({figures.note, 7});
  parts.push_back({"tick " + WithThousands(figures.tick), 6});
  parts.push_back({pace, figures.paused ? 5 : 1});
  parts.push_back(
      {WithThousands(figures.loads_left) + "/" + WithThousands(figures.loads_placed) + " loads",
       3});
  parts.push_back({WithThousands(figures.heaps) + (figures.heaps == 1 ? " heap" : " heaps"), 4});
  if (figures.conserving) parts.push_back({"conserving", 0});
  if (figures.frozen_since)
    parts.push_back({"frozen since tick " + WithThousands(*figures.frozen_since), 2});
  return parts;
}

std::string FiguresLine(const Figures& figures) {
  return Joined(FiguresPartsOf(figures));
}

}  // namespace platform
