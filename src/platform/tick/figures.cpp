#include "platform/tick/figures.h"

#include <cstdio>

namespace platform {
namespace {

// Seconds to the millisecond, without trailing zeros: "5", "65.535".
std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  std::string shown = text;
  while (shown.back() == '0') shown.pop_back();
  if (shown.back() == '.') shown.pop_back();
  return shown;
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
