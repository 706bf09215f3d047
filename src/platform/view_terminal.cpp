// The surface in a text terminal, through ncursesw.
//
// The field is drawn with braille characters as terminal_cells.h lays them
// out, in the palette's colours: exact where the terminal takes direct
// colour, the nearest of 256 where it has those, the basic cyan, magenta and
// white otherwise. Each frame (at most 30 a second) only the changed cells
// are sent. The live figures of an interactive run take the bottom row when
// the picture leaves it free.
//
// The terminal is in raw mode: every key, Ctrl-C too, is an ordinary key.
// It is given back on every way out, and typed keys never reach the shell.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "platform/palette.h"
#include "platform/signals.h"
#include "platform/terminal_cells.h"
#include "platform/view.h"

#include <term.h>  // last: it defines macros with everyday names

namespace platform {
namespace {

constexpr short kGroundPair = 1;  // pairs 1 to 4 hold colour indices 0 to 3

// Written by the signal handler, which may only use write() and tcsetattr().
termios saved_mode;
char exit_sequence[128];
std::size_t exit_sequence_length = 0;

void EmergencyRestore() {
  if (exit_sequence_length > 0) (void)!write(STDOUT_FILENO, exit_sequence, exit_sequence_length);
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_mode);
}

void AppendCapability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return;
  const std::size_t length = std::strlen(value);
  if (exit_sequence_length + length >= sizeof exit_sequence) return;
  std::memcpy(exit_sequence + exit_sequence_length, value, length);
  exit_sequence_length += length;
}

bool UsingUtf8() {
  return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

// PC scan codes of the keys that have no character.
int ScanCode(int key) {
  switch (key) {
    case KEY_UP:
      return 72;
    case KEY_DOWN:
      return 80;
    case KEY_LEFT:
      return 75;
    case KEY_RIGHT:
      return 77;
    case KEY_HOME:
      return 71;
    case KEY_END:
      return 79;
    case KEY_PPAGE:
      return 73;
    case KEY_NPAGE:
      return 81;
    case KEY_IC:
      return 82;
    case KEY_DC:
      return 83;
    default:
      if (key >= KEY_F(1) && key <= KEY_F(10)) return 59 + (key - KEY_F(1));
      return 0;
  }
}

int DirectColor(const Rgb& color) {
  return color.red << 16 | color.green << 8 | color.blue;
}

// The nearest colour of the xterm 256-colour cube, whose levels are 0, 95,
// 135, 175, 215 and 255.
int CubeColor(const Rgb& color) {
  const auto level = [](int value) { return value < 48 ? 0 : value < 115 ? 1 : (value - 35) / 40; };
  return 16 + 36 * level(color.red) + 6 * level(color.green) + level(color.blue);
}

class TerminalView : public EventView {
 public:
  ~TerminalView() override {
    ReleaseTerminal();
    RemoveEmergencyRestorer(EmergencyRestore);
    if (screen_ != nullptr) delscreen(screen_);
  }

  bool Open() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
    std::setlocale(LC_ALL, "");
    if (!UsingUtf8()) std::setlocale(LC_CTYPE, "C.UTF-8");
    int error = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return false;
    exit_sequence_length = 0;
    for (const char* capability : {"sgr0", "cnorm", "rmcup"}) AppendCapability(capability);
    del_curterm(cur_term);  // newterm sets the terminal up again for itself
    if (tcgetattr(STDIN_FILENO, &saved_mode) != 0) return false;
    // Registered before anything is sent, so that a signal at any moment
    // after this gives the terminal back.
    AddEmergencyRestorer(EmergencyRestore);
    screen_ = newterm(nullptr, stdout, stdin);
    if (screen_ == nullptr) return false;
    set_term(screen_);
    raw();
    noecho();
    nonl();
    nodelay(stdscr, TRUE);
    keypad(stdscr, TRUE);
    set_escdelay(25);
    curs_set(0);
    SetUpColors();
    Layout();
    return true;
  }

  std::int64_t FrameNanoseconds() const override { return 1'000'000'000 / 30; }

  void ShowFigures(std::string_view figures) override {
    if (released_) return;
    figures_.assign(figures);
    DrawFigures();
    refresh();
  }

  bool Present(const Surface& surface) override {
    if (released_) return false;
    shown_ = &surface;
    Draw();
    return true;
  }

  void PumpEvents() override {
    if (released_) return;
    for (int key; (key = getch()) != ERR;) {
      if (key == KEY_RESIZE) {
        Layout();
        if (shown_ != nullptr) Draw();
      } else if (key >= 0 && key < 256) {
        QueueKey(key);
      } else if (key < KEY_MOUSE) {
        QueueKey(kExtendedKey + ScanCode(key));
      }
    }
  }

  void ReleaseTerminal() override {
    if (released_ || screen_ == nullptr) return;
    released_ = true;
    flushinp();
    endwin();
    tcflush(STDIN_FILENO, TCIFLUSH);
    RemoveEmergencyRestorer(EmergencyRestore);
  }

 private:
  void SetUpColors() {
    if (!has_colors()) return;
    start_color();
    int ground, load, empty, loaded;
    if (COLORS >= 0x1000000) {  // direct colour: numbers are RGB values
      ground = DirectColor(kPalette[0]), load = DirectColor(kPalette[1]);
      empty = DirectColor(kPalette[2]), loaded = DirectColor(kPalette[3]);
    } else if (COLORS >= 256) {
      ground = CubeColor(kPalette[0]), load = CubeColor(kPalette[1]);
      empty = CubeColor(kPalette[2]), loaded = CubeColor(kPalette[3]);
    } else {
      ground = COLOR_BLACK, load = COLOR_CYAN, empty = COLOR_MAGENTA, loaded = COLOR_WHITE;
      bold_ = COLORS < 16;
      if (!bold_) load += 8, empty += 8, loaded += 8;
    }
    // Blank cells share the loads' colour, so fewer colour changes are sent.
    const int colors[4] = {load, load, empty, loaded};
    for (int i = 0; i < 4; ++i) init_extended_pair(kGroundPair + i, colors[i], ground);
  }

  // The picture's size and place for the terminal's size now.
  void Layout() {
    layout_ = LayOutCells(COLS, LINES);
    cells_.assign(static_cast<std::size_t>(layout_.cells_wide) * layout_.cells_high, Cell{0, -1});
    bkgd(COLOR_PAIR(kGroundPair));
    erase();
    DrawFigures();
  }

  void Draw() {
    for (int cy = 0; cy < layout_.cells_high; ++cy) {
      for (int cx = 0; cx < layout_.cells_wide; ++cx) {
        const Cell cell = CellAt(layout_, *shown_, cx, cy);
        Cell& old = cells_[static_cast<std::size_t>(cy) * layout_.cells_wide + cx];
        if (cell == old) continue;
        old = cell;
        const wchar_t text[2] = {CellGlyph(cell), 0};
        const attr_t bold = bold_ && cell.color != 0 ? A_BOLD : A_NORMAL;
        cchar_t shown;
        setcchar(&shown, text, bold, static_cast<short>(kGroundPair + cell.color), nullptr);
        mvadd_wch(layout_.top + cy, layout_.left + cx, &shown);
      }
    }
    refresh();
  }

  // The figures on the bottom row, when the picture leaves it free.
  void DrawFigures() {
    if (figures_.empty() || layout_.top + layout_.cells_high >= LINES) return;
    const int row = LINES - 1;
    move(row, 0);
    clrtoeol();
    attrset(COLOR_PAIR(kGroundPair + 3));
    mvaddnstr(row, 0, figures_.c_str(), std::min(static_cast<int>(figures_.size()), COLS - 1));
    attrset(A_NORMAL);
  }

  SCREEN* screen_ = nullptr;
  bool released_ = false;
  bool bold_ = false;
  const Surface* shown_ = nullptr;
  CellLayout layout_;
  std::vector<Cell> cells_;
  std::string figures_;
};

}  // namespace

std::unique_ptr<View> OpenTerminalView() {
  auto view = std::make_unique<TerminalView>();
  if (!view->Open()) return nullptr;
  return view;
}

}  // namespace platform
