/*
 * Turns one snapshot of the run's numbers into a single status line, choosing the pace text first
 * and then joining the parts in a fixed order, with the optional ones last.
 */
#include "platform/tick/figures.h"

#include <cstdio>

namespace platform {
namespace {

// Seconds to the millisecond, without trailing zeros: "5", "65.535".
std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  // Three decimals guarantee a point, which stops the zero stripping: "10.000" becomes "10." and
  // then "10", not "1".
  std::string shown = text;
  while (shown.back() == '0') shown.pop_back();
  if (shown.back() == '.') shown.pop_back();
  return shown;
}

}  // namespace

std::string FiguresLine(const Figures& figures) {
  std::string pace;
  if (!figures.paused) {
    // The cast truncates, so adding a half rounds to nearest: 94,999.6 shows as 95,000/s.
    pace = WithThousands(static_cast<std::uint64_t>(figures.ticks_per_second + 0.5)) + "/s";
  } else if (figures.resume_rate == 0) {
    pace = "paused, resumes flat out";
  } else if (figures.resume_rate < 1) {
    // Zero was taken above, so the division is finite; a rate of 0.2 gives "5 s".
    pace = "paused, resumes at 1 tick every " + Seconds(1 / figures.resume_rate) + " s";
  } else {
    pace = "paused, resumes at " +
           WithThousands(static_cast<std::uint64_t>(figures.resume_rate + 0.5)) + "/s";
  }
  // A note comes first, so that a narrow terminal cuts the figures, not it.
  std::string line = figures.note.empty() ? "" : figures.note + " \u00b7 ";
  line += "tick " + WithThousands(figures.tick) + " \u00b7 " + pace + " \u00b7 " +
          WithThousands(figures.loads_left) + "/" + WithThousands(figures.loads_placed) +
          " loads \u00b7 " + WithThousands(figures.heaps) +
          (figures.heaps == 1 ? " heap" : " heaps");
  if (figures.conserving) line += " \u00b7 conserving";
  // Tests presence, not value, so a freeze since tick 0 still shows.
  if (figures.frozen_since)
    line += " \u00b7 frozen since tick " + WithThousands(*figures.frozen_since);
  return line;
}

}  // namespace platform
