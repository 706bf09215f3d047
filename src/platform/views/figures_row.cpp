/*
 * Fits figures to a row by measuring the joined line again after each part dropped, cutting at
 * words only once a single part remains.
 */
#include "platform/views/figures_row.h"

#include <algorithm>

namespace platform {
namespace {

constexpr std::string_view kBetween = " \u00b7 ";

// The words of text that fit in columns.
std::string WholeWords(std::string_view text, int columns) {
  if (Columns(text) <= columns) return std::string(text);
  std::size_t end = 0;
  for (std::size_t space = text.find(' '); space != std::string_view::npos;
       space = text.find(' ', space + 1)) {
    // In 9 columns "12 loads done" becomes "12 loads"; a first word too wide leaves end at 0, so
    // the result is empty.
    if (Columns(text.substr(0, space)) > columns) break;
    end = space;
  }
  return std::string(text.substr(0, end));
}

}  // namespace

int Columns(std::string_view text) {
  int taken = 0;
  // UTF-8 continuation bytes, 10xxxxxx, add nothing, so the four bytes of kBetween count as 3.
  for (const char c : text) taken += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return taken;
}

std::string Joined(const FiguresParts& parts) {
  std::string line;
  for (const FiguresPart& part : parts) {
    if (!line.empty()) line += kBetween;
    line += part.text;
  }
  return line;
}

std::string Fitted(const FiguresParts& parts, int columns) {
  FiguresParts kept = parts;
  while (kept.size() > 1 && Columns(Joined(kept)) > columns) {
    // The least needed, the last of them when several are as needed.
    auto least = kept.begin();
    for (auto part = kept.begin(); part != kept.end(); ++part) {
      if (part->need <= least->need) least = part;
    }
    kept.erase(least);
  }
  // A negative width counts as 0; an empty list skips this and gives an empty line.
  if (kept.size() == 1) return WholeWords(kept.front().text, std::max(0, columns));
  return Joined(kept);
}

}  // namespace platform
