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
  std::string line = "tick " + WithThousands(figures.tick) + " \u00b7 " + pace + " \u00b7 " +
                     WithThousands(figures.loads) + "/" + WithThousands(figures.loads_placed) +
                     " loads \u00b7 " + WithThousands(figures.heaps) +
                     (figures.heaps == 1 ? " heap" : " heaps");
  if (!figures.note.empty()) line += " \u00b7 " + figures.note;
  return line;
}

}  // namespace platform
