/*
 * Turns the bytes a program wrote into a grid of cells that a test can read back. Feed walks the
 * bytes once: printable characters go to Put, control characters move the cursor directly or
 * through LineFeed, and CSI sequences go to Control with their final byte and parameters. They
 * share the cursor, the scrolling region and wrap_pending_, the wrap still owed after the last
 * column was filled. No half sequence is kept between calls of Feed, so a sequence must arrive
 * whole in one call.
 */
#include "screen.h"

#include <algorithm>
#include <cstdlib>

namespace testing_support {
namespace {

std::vector<int> Numbers(const std::string& parameters) {
  std::vector<int> numbers;
  std::string digits;
  // The added ';' closes the last number, so "" gives {0}, "5;20" gives {5, 20} and "?1049" gives
  // {1049}, its '?' skipped.
  for (char c : parameters + ";") {
    if (c == ';') {
      numbers.push_back(digits.empty() ? 0 : std::atoi(digits.c_str()));
      digits.clear();
    } else if (c >= '0' && c <= '9') {
      digits += c;
    }
  }
  return numbers;
}

// A missing parameter and an explicit 0 both take the default, so "H", "0;0H" and "1;1H" all mean
// the top left cell.
int At(const std::vector<int>& numbers, std::size_t i, int otherwise) {
  return i < numbers.size() && numbers[i] != 0 ? numbers[i] : otherwise;
}

}  // namespace

Screen::Screen(int columns, int rows)
    : columns_(columns),
      rows_(rows),
      cells_(static_cast<std::size_t>(columns) * rows, " "),
      bottom_(rows - 1) {}

void Screen::Feed(const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = bytes[i];
    if (c == '\x1b' && i + 1 < bytes.size()) {
      const char next = bytes[++i];
      if (next == '[') {
        std::string parameters;
        while (++i < bytes.size() && !(bytes[i] >= '@' && bytes[i] <= '~')) parameters += bytes[i];
        if (i < bytes.size()) Control(bytes[i], parameters);
      } else if (next == ']') {  // OSC; the Linux console's palette forms end by length
        if (i + 1 < bytes.size() && bytes[i + 1] == 'R') {
          ++i;
        } else if (i + 1 < bytes.size() && bytes[i + 1] == 'P') {
          // 'P' and the seven digits after it have no terminator, so these eight bytes are skipped
          // by count.
          i += 8;
        } else {
          while (++i < bytes.size() && bytes[i] != '\x07' && bytes[i] != '\x1b') {
          }
          // An ESC here begins the two-byte terminator, whose second byte must not be printed.
          if (i < bytes.size() && bytes[i] == '\x1b') ++i;
        }
      } else if (next == '(' || next == ')' || next == '#') {
        ++i;
      } else if (next == '7') {
        saved_x_ = x_, saved_y_ = y_;
      } else if (next == '8') {
        MoveTo(saved_x_, saved_y_);
      } else if (next == 'M') {  // reverse index
        if (y_ == top_) {
          // The region's last row is rotated to its top and then blanked; rows outside the region
          // stay put.
          std::rotate(cells_.begin() + Index(0, top_), cells_.begin() + Index(0, bottom_),
                      cells_.begin() + Index(0, bottom_ + 1));
          Erase(0, top_, 0, top_ + 1);
        } else if (y_ > 0) {
          --y_;
        }
      } else if (next == 'D') {
        LineFeed();
      } else if (next == 'E') {
        x_ = 0;
        LineFeed();
      }
      continue;
    }
    if (c == '\r') {
      x_ = 0, wrap_pending_ = false;
    } else if (c == '\n' || c == '\v' || c == '\f') {
      LineFeed();
    } else if (c == '\b') {
      if (x_ > 0) --x_;
      wrap_pending_ = false;
    } else if (c == '\t') {
      // The next multiple of 8, held at the last column: 3 goes to 8, and in 80 columns 75 goes to
      // 79.
      x_ = std::min(columns_ - 1, (x_ / 8 + 1) * 8);
    } else if (c >= 0x20 && c != 0x7f) {
      // The lead byte gives the length of the UTF-8 character, so that all its bytes share one
      // cell.
      std::size_t length = 1;
      if (c >= 0xf0) {
        length = 4;
      } else if (c >= 0xe0) {
        length = 3;
      } else if (c >= 0xc0) {
        length = 2;
      }
      Put(bytes.substr(i, length));
      i += length - 1;
    }
  }
}

std::string Screen::Row(int y) const {
  std::string text;
  for (int x = 0; x < columns_; ++x) text += cells_[Index(x, y)];
  return text;
}

void Screen::Put(const std::string& character) {
  // The wrap is put off until another character comes, so filling the bottom right cell does not
  // scroll by itself. A cursor move in between cancels it.
  if (wrap_pending_) {
    x_ = 0;
    LineFeed();
  }
  cells_[Index(x_, y_)] = character;
  last_ = character;
  if (x_ == columns_ - 1) {
    wrap_pending_ = true;
  } else {
    ++x_;
  }
}

void Screen::LineFeed() {
  wrap_pending_ = false;
  // Only the region's bottom row scrolls. A cursor below the region moves down to the last row of
  // the screen and then stays there.
  if (y_ != bottom_) {
    if (y_ < rows_ - 1) ++y_;
    return;
  }
  ++scrolled_;
  std::rotate(cells_.begin() + Index(0, top_), cells_.begin() + Index(0, top_ + 1),
              cells_.begin() + Index(0, bottom_ + 1));
  Erase(0, bottom_, 0, bottom_ + 1);
}

void Screen::MoveTo(int x, int y) {
  // Counted before clamping, since afterwards a move off the screen looks like one to its edge.
  if (x < 0 || y < 0 || x >= columns_ || y >= rows_) ++out_of_bounds_;
  x_ = std::clamp(x, 0, columns_ - 1);
  y_ = std::clamp(y, 0, rows_ - 1);
  wrap_pending_ = false;
}

// The range runs through the cells in reading order, not as a rectangle: in 80 columns, (5, 2) to
// (0, 3) is cells 165 to 239, the rest of row 2.
void Screen::Erase(int from_x, int from_y, int to_x, int to_y) {
  const std::size_t from = Index(from_x, from_y);
  const std::size_t to = std::min(Index(to_x, to_y), cells_.size());
  if (from < to) std::fill(cells_.begin() + from, cells_.begin() + to, std::string(" "));
}

void Screen::Control(char final, const std::string& parameters) {
  const std::vector<int> n = Numbers(parameters);
  const bool private_mode = !parameters.empty() && parameters[0] == '?';
  switch (final) {
    case 'H':
    case 'f':
      MoveTo(At(n, 1, 1) - 1, At(n, 0, 1) - 1);
      break;
    case 'A':
      MoveTo(x_, y_ - At(n, 0, 1));
      break;
    case 'B':
      MoveTo(x_, y_ + At(n, 0, 1));
      break;
    case 'C':
      MoveTo(x_ + At(n, 0, 1), y_);
      break;
    case 'D':
      MoveTo(x_ - At(n, 0, 1), y_);
      break;
    case 'd':
      MoveTo(x_, At(n, 0, 1) - 1);
      break;
    case 'G':
    case '`':
      MoveTo(At(n, 0, 1) - 1, y_);
      break;
    case 'J':
      if (At(n, 0, 0) == 0) Erase(x_, y_, 0, rows_);
      // The end is exclusive, so x_ + 1 takes in the cursor's own cell.
      if (At(n, 0, 0) == 1) Erase(0, 0, x_ + 1, y_);
      if (At(n, 0, 0) == 2) Erase(0, 0, 0, rows_);
      break;
    case 'K':
      if (At(n, 0, 0) == 0) Erase(x_, y_, 0, y_ + 1);
      if (At(n, 0, 0) == 1) Erase(0, y_, x_ + 1, y_);
      if (At(n, 0, 0) == 2) Erase(0, y_, 0, y_ + 1);
      break;
    case 'X':
      Erase(x_, y_, std::min(columns_, x_ + At(n, 0, 1)), y_);
      break;
    case 'b':
      for (int i = 0; i < At(n, 0, 1); ++i) Put(last_);
      break;
    case 'r':
      top_ = At(n, 0, 1) - 1;
      // Parameters count from 1 and the bounds are inclusive from 0: "5;20" gives rows 4 to 19.
      bottom_ = std::min(rows_, At(n, 1, rows_)) - 1;
      MoveTo(0, 0);
      break;
    case 'h':
    case 'l':
      // Asking for the screen already shown does nothing; a second swap would bring back the wrong
      // one.
      if (private_mode && (At(n, 0, 0) == 1049 || At(n, 0, 0) == 47) &&
          alternate_ != (final == 'h')) {
        alternate_ = final == 'h';
        std::swap(cells_, saved_cells_);
        // saved_cells_ is empty until the first switch, so the swap leaves no grid to draw on and
        // a blank one is made.
        if (cells_.empty()) cells_.assign(saved_cells_.size(), " ");
        if (alternate_) Erase(0, 0, 0, rows_);
      }
      break;
    default:  // colours, modes and the rest change nothing on the screen
      break;
  }
}

}  // namespace testing_support
