#include "platform/tick/figures.h"

namespace platform {

std::string FiguresLine(const Figures& figures) {
  std::string pace;
  if (!figures.paused) {
    pace = WithThousands(static_cast<std::uint64_t>(figures.ticks_per_second + 0.5)) + "/s";
  } else if (figures.resume_rate == 0) {
    pace = "paused, resumes flat out";
  } else {
    pace = "paused, resumes at " + WithThousands(figures.resume_rate) + "/s";
  }
  // A note comes first, so that a narrow terminal cuts the figures, not it.
  std::string line = figures.note.empty() ? "" : figures.note + " \u00b7 ";
  line += "tick " + WithThousands(figures.tick) + " \u00b7 " + pace + " \u00b7 " +
          WithThousands(figures.loads) + "/" + WithThousands(figures.loads_placed) +
          " loads \u00b7 " + WithThousands(figures.heaps) +
          (figures.heaps == 1 ? " heap" : " heaps");
  return line;
}

}  // namespace platform
