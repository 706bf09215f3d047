// The terminal's picture against expected pictures of whole terminals, as
// text: the glyph of every cell, then its colour. COLONY_RECORD_GOLDEN=1
// writes the expected pictures instead of comparing.
#include "platform/views/terminal/terminal_cells.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "support/golden.h"

namespace {

using platform::CellLayout;

// A made-up field that repeats everywhere: a frame of loads round the edge,
// a block of carriers, and scattered pixels of every colour.
const platform::Surface& TestSurface() {
  // Built once, on the first call, and shared by every cell of every picture.
  static platform::Surface surface = [] {
    platform::Surface s;
    auto put = [&s](int x, int y, int color) {
      s.pixels[s.Offset(x, y)] = platform::ColorIndex(color);
    };
    for (int x = 0; x < 320; ++x) put(x, 0, 1), put(x, 199, 1);
    for (int y = 0; y < 200; ++y) put(0, y, 1), put(319, y, 1);
    for (int y = 90; y < 110; ++y) {
      for (int x = 150; x < 170; ++x) put(x, y, 2);
    }
    // The standard fixes the numbers mt19937 gives for a seed, so the expected pictures hold with
    // any library. The remainders below keep that; the standard distributions may differ between
    // libraries.
    std::mt19937 draw(8);
    for (int i = 0; i < 1500; ++i) {
      // Drawn in declarations of their own, x before y: as arguments of one call their order would
      // be unspecified. Later pixels may overwrite the frame and the block.
      const int x = static_cast<int>(draw() % 320), y = static_cast<int>(draw() % 200);
      put(x, y, static_cast<int>(draw() % 3) + 1);
    }
    return s;
  }();
  return surface;
}

// Takes ASCII or a character from U+0800 to U+FFFF, which needs three bytes: U+2823 becomes E2 A0
// A3.
std::string Utf8(wchar_t c) {
  const auto code = static_cast<unsigned>(c);
  if (code < 0x80) return std::string(1, static_cast<char>(code));
  return {static_cast<char>(0xE0 | code >> 12), static_cast<char>(0x80 | (code >> 6 & 0x3F)),
          static_cast<char>(0x80 | (code & 0x3F))};
}

std::string Picture(int columns, int rows) {
  const CellLayout layout = platform::LayOutCells(columns, rows);
  std::ostringstream out;
  out << columns << " x " << rows << " terminal: " << layout.cells_wide << " x "
      << layout.cells_high << " cells from column " << layout.left << ", row " << layout.top
      << "\n";
  // Gathered apart while the glyphs go straight to out, so that one pass gives two blocks of the
  // same shape, with a digit for each cell's colour.
  std::string colors;
  for (int y = 0; y < layout.cells_high; ++y) {
    for (int x = 0; x < layout.cells_wide; ++x) {
      const platform::Cell cell = platform::CellAt(layout, TestSurface(), x, y);
      out << Utf8(platform::CellGlyph(cell, platform::CellCharset::kBraille));
      colors += static_cast<char>('0' + cell.color);
    }
    out << "\n";
    colors += "\n";
  }
  return out.str() + colors;
}

void ExpectPicture(int columns, int rows) {
  // The size names the file, such as cells-80x24.txt, so each size has an expected picture of its
  // own.
  const std::string name = "cells-" + std::to_string(columns) + "x" + std::to_string(rows) + ".txt";
  const std::string expected_path = std::string(GOLDEN_DIR) + "/" + name;
  testing_support::ExpectMatchesGolden(expected_path, Picture(columns, rows));
}

// A braille cell is 2 dots wide and 4 high, so 160 x 60 cells hold 320 x 240 dots: one for each
// pixel across, and 1.2 for each pixel down.
TEST(TerminalCells, AtFullSizeEveryPixelIsADotAsInTheGoldenCells) {
  ExpectPicture(160, 60);
}

TEST(TerminalCells, ASmallTerminalGetsTheFieldScaledDownAndCentredAsInTheGoldenCells) {
  ExpectPicture(80, 24);
}

TEST(TerminalCells, TheLayoutKeeps4To3) {
  // With cells of 2 x 4 dots, 4:3 means 8 cells across for 3 down. 80 x 24 is bound by its height:
  // 24 * 8 / 3 = 64 wide, leaving (80 - 64) / 2 = 8 at the left. 100 x 40 is bound by its width:
  // 37.5 rows, cut to 37. 200 x 80 stays at the full 160 x 60, and a single cell is too small for
  // even one row.
  const struct {
    int columns, rows, wide, high, left, top;
  } cases[] = {
      {160, 60, 160, 60, 0, 0}, {200, 80, 160, 60, 20, 10}, {80, 24, 64, 24, 8, 0},
      {100, 40, 100, 37, 0, 1}, {1, 1, 1, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.columns << " x " << c.rows);
    const CellLayout layout = platform::LayOutCells(c.columns, c.rows);
    EXPECT_EQ(layout.cells_wide, c.wide);
    EXPECT_EQ(layout.cells_high, c.high);
    EXPECT_EQ(layout.left, c.left);
    EXPECT_EQ(layout.top, c.top);
  }
}

TEST(TerminalCells, ACarrierWinsOverALoadInOneCell) {
  static platform::Surface surface;
  // Both pixels fall in the first cell, which has room for one colour only.
  surface.pixels[surface.Offset(0, 0)] = platform::ColorIndex{1};
  surface.pixels[surface.Offset(1, 1)] = platform::ColorIndex{3};
  const platform::Cell cell = platform::CellAt(platform::LayOutCells(160, 60), surface, 0, 0);
  EXPECT_EQ(cell.color, 3);
  // Rows are shown 1.2 times: pixel row 0 is dot rows 0 and 1, row 1 is dot row 2.
  EXPECT_EQ(cell.dots, 0x01u | 0x02u | 0x20u);
  using platform::CellCharset;
  // The dots are the low byte of the braille character: 0x01 + 0x02 + 0x20 = 0x23, added to
  // U+2800.
  EXPECT_EQ(platform::CellGlyph(cell, CellCharset::kBraille), L'\u2823');
  // An empty cell is a plain space, not the blank braille character U+2800.
  EXPECT_EQ(platform::CellGlyph(platform::Cell{}, CellCharset::kBraille), L' ');
}

TEST(TerminalCells, WithoutBrailleACellIsOneAsciiCharacterOfItsStrongestColour) {
  using platform::CellCharset;
  // The glyph follows the colour, not the number of dots: 0xFF in colour 2 and 0x21 in colour 3
  // both give '@'.
  const struct {
    platform::Cell cell;
    wchar_t glyph;
  } cases[] = {{{0, 0}, L' '}, {{0x01, 1}, L'*'}, {{0xFF, 2}, L'@'}, {{0x21, 3}, L'@'}};
  for (const auto& c : cases) {
    EXPECT_EQ(platform::CellGlyph(c.cell, CellCharset::kAscii), c.glyph) << c.cell.color;
  }
}

}  // namespace
