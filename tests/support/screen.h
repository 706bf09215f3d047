// What a terminal shows: a small VT100/xterm screen fed with the bytes a
// program wrote, for tests that look at the screen rather than the bytes.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

class Screen {
 public:
  Screen(int columns, int rows);

  void Feed(const std::string& bytes);

  // Row y (0 up) as text, one UTF-8 character a cell, trailing blanks kept.
  std::string Row(int y) const;
  // Whether the cell holds anything but a blank.
  bool Lit(int x, int y) const { return cells_[Index(x, y)] != " "; }
  int columns() const { return columns_; }
  int rows() const { return rows_; }

  // Lines scrolled off the top, and cursor moves that fell off the screen.
  int scrolled() const { return scrolled_; }
  int out_of_bounds() const { return out_of_bounds_; }

 private:
  std::size_t Index(int x, int y) const { return static_cast<std::size_t>(y) * columns_ + x; }
  void Put(const std::string& character);
  void LineFeed();
  void MoveTo(int x, int y);
  void Erase(int from_x, int from_y, int to_x, int to_y);  // inclusive of from, exclusive of to
  void Control(char final, const std::string& parameters);

  int columns_, rows_;
  std::vector<std::string> cells_, saved_cells_;
  int x_ = 0, y_ = 0, saved_x_ = 0, saved_y_ = 0;
  int top_ = 0, bottom_ = 0;  // the scrolling region, inclusive
  bool wrap_pending_ = false;
  bool alternate_ = false;
  std::string last_;
  int scrolled_ = 0, out_of_bounds_ = 0;
};

}  // namespace testing_support
