#include "platform/tick/figures.h"

namespace platform {

std::string WithThousands(std::uint64_t number) {
  std::string digits = std::to_string(number);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
  return digits;
}

std::string FiguresLine(std::uint64_t tick, double ticks_per_second, unsigned loads, unsigned heaps,
                        bool paused, const std::string& note) {
  const auto rate = static_cast<std::uint64_t>(ticks_per_second + 0.5);
  std::string line = "tick " + WithThousands(tick) + " \u00b7 " + WithThousands(rate) +
                     "/s \u00b7 " + WithThousands(loads) + " loads \u00b7 " + WithThousands(heaps) +
                     (heaps == 1 ? " heap" : " heaps");
  if (paused) line += " \u00b7 paused";
  if (!note.empty()) line += " \u00b7 " + note;
  return line;
}

}  // namespace platform
