// The terminal view's picture without the terminal: where the field lies in
// a grid of character cells, and what each cell shows. Braille characters
// hold 2 x 4 dots a cell; dots are square on the usual 1:2 cell, so the
// picture keeps the field's rows 1.2 times as tall as its columns are wide
// (4:3 for 320 x 200) at any size: at most every pixel a dot (160 x 60 cells
// for 320 x 200), scaled down to fit smaller terminals, centred. A dot
// stands for the pixels it covers and is lit when any of them is; a cell
// takes the strongest colour among its dots, so a carrier wins over a load
// and a load over the ground.
#pragma once

#include <vector>

#include "platform/graph.h"

namespace platform {

struct CellLayout {
  int cells_wide = 0, cells_high = 0;  // the picture
  int left = 0, top = 0;               // its first cell on the terminal
  // The surface column (row) each dot column (row) starts at; one more entry
  // than there are dots.
  std::vector<int> column_start, row_start;
};

// The picture's size and place on a terminal of columns x rows, for a field
// of field_width x field_height pixels.
CellLayout LayOutCells(int columns, int rows, int field_width = kSurfaceWidth,
                       int field_height = kSurfaceHeight);

struct Cell {
  unsigned dots = 0;  // braille dot bits, 0x01 to 0x80
  int color = 0;      // the colour index it is drawn in
  bool operator==(const Cell&) const = default;
};

// The cell at (cell_x, cell_y) of the picture.
Cell CellAt(const CellLayout& layout, const Surface& surface, int cell_x, int cell_y);

// Braille dots where the locale is UTF-8; elsewhere one ASCII character a
// cell: ' ' the ground, '*' a load, '@' a carrier.
enum class CellCharset { kBraille, kAscii };

// The character a cell is drawn with: the one place the glyphs are chosen.
wchar_t CellGlyph(const Cell& cell, CellCharset charset);

}  // namespace platform
