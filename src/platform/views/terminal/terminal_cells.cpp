#include "platform/views/terminal/terminal_cells.h"

#include <algorithm>
#include <cstdint>

#include "platform/surface/colors.h"

namespace platform {
namespace {

// Braille dot bits by dot row (0 to 3) and column (0 or 1).
constexpr unsigned kBrailleBit[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};

// The strongest colour among the pixels one dot stands for; every dot
// covers at least one pixel.
int DotColor(const CellLayout& layout, const Surface& surface, int dot_x, int dot_y) {
  const int x0 = layout.column_start[dot_x];
  const int x1 = std::max(x0 + 1, layout.column_start[dot_x + 1]);
  const int y0 = layout.row_start[dot_y];
  const int y1 = std::max(y0 + 1, layout.row_start[dot_y + 1]);
  // As bytes, so that on a large field, where a dot covers many pixels, the
  // search runs many of them at a time.
  std::uint8_t strongest = 0;
  for (int y = y0; y < y1; ++y) {
    const auto* row = reinterpret_cast<const std::uint8_t*>(surface.Row(y));
    for (int x = x0; x < x1; ++x) strongest = std::max(strongest, row[x]);
  }
  return strongest;
}

}  // namespace

CellLayout LayOutCells(int columns, int rows, int field_width, int field_height) {
  CellLayout layout;
  // One dot a pixel at most, rows shown 1.2 times: 320 x 240 dots for 320 x
  // 200, which is 4:3.
  const std::int64_t wide = field_width, high = std::int64_t{field_height} * 6;  // over 5
  const int max_dots_high = static_cast<int>((high + 2) / 5);
  const int dots_wide =
      static_cast<int>(std::min<std::int64_t>({columns * 2, wide, rows * 4 * wide * 5 / high})) /
      2 * 2;
  const int dots_high = static_cast<int>(std::min<std::int64_t>(
                            {dots_wide * high / (wide * 5), rows * 4, max_dots_high})) /
                        4 * 4;
  layout.cells_wide = dots_wide / 2;
  layout.cells_high = dots_high / 4;
  layout.left = (columns - layout.cells_wide) / 2;
  layout.top = (rows - layout.cells_high) / 2;
  layout.column_start.assign(dots_wide + 1, 0);
  layout.row_start.assign(dots_high + 1, 0);
  for (int d = 0; d <= dots_wide; ++d)
    layout.column_start[d] =
        static_cast<int>(std::int64_t{d} * field_width / std::max(dots_wide, 1));
  for (int d = 0; d <= dots_high; ++d)
    layout.row_start[d] = static_cast<int>(std::int64_t{d} * field_height / std::max(dots_high, 1));
  return layout;
}

Cell CellAt(const CellLayout& layout, const Surface& surface, int cell_x, int cell_y) {
  Cell cell;
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 2; ++column) {
      const int color = DotColor(layout, surface, cell_x * 2 + column, cell_y * 4 + row);
      if (color == kGroundColor) continue;
      cell.dots |= kBrailleBit[row][column];
      cell.color = std::max(cell.color, color);
    }
  }
  return cell;
}

wchar_t CellGlyph(const Cell& cell, CellCharset charset) {
  if (charset == CellCharset::kAscii) return L" *@@"[cell.color];
  return cell.dots ? static_cast<wchar_t>(0x2800 + cell.dots) : L' ';
}

}  // namespace platform
