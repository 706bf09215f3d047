// The surface in a text terminal, through ncursesw.
//
// The field is drawn with braille characters, 2 x 4 dots a cell, in palette
// 1's colours: exact where the terminal takes direct colour, the nearest of
// 256 where it has those, the basic cyan, magenta and white otherwise. Dots
// are square on the usual 1:2 cell, so the picture keeps 4:3 at any size: at
// most 160 x 60 cells (every pixel a dot, rows shown 1.2 times), scaled down
// to fit smaller terminals, centred. A dot stands for the pixels it covers and
// is lit when any of them is; a cell takes the strongest colour among its
// dots, so a carrier wins over a load and a load over the ground. Each tick
// only the changed cells are sent. In a locale that is not UTF-8 a cell is
// one ASCII character instead: ' ' the ground, '*' a load, '@' a carrier.
//
// The terminal is in raw mode: every key, Ctrl-C too, is an ordinary key.
// It is given back on every way out, and typed keys never reach the shell;
// after a stop and continue it is taken again and the field drawn anew. A
// terminal that has gone away ends the program.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/signals.h"
#include "platform/snapshot.h"
#include "platform/view.h"

#include <term.h>  // last: it defines macros with everyday names

namespace platform {
namespace {

constexpr int kMaxDotsWide = kSurfaceWidth;  // one dot a pixel
constexpr int kMaxDotsHigh = 240;            // 200 rows shown 1.2 times, as 4:3
constexpr short kGroundPair = 1;             // pairs 1 to 4 hold colour indices 0 to 3
constexpr int kMaxKeysAPump = 4096;

// Braille dot bits by dot row (0 to 3) and column (0 or 1).
constexpr unsigned kBrailleBit[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};

// Read by the signal handler, which may only use write() and tcsetattr().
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

bool Capable(const char* name) {
  const char* value = tigetstr(name);
  return value != nullptr && value != reinterpret_cast<const char*>(-1);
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

struct Cell {
  unsigned dots = 0;
  int color = 0;
  bool operator==(const Cell&) const = default;
};

class TerminalView : public EventView {
 public:
  ~TerminalView() override {
    ReleaseTerminal();
    RemoveEmergencyRestorer(EmergencyRestore);
    if (screen_ != nullptr) delscreen(screen_);
  }

  // On failure, refusal says why.
  bool Open(std::string& refusal) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
      refusal = "not a terminal (standard input and output must both be one)";
      return false;
    }
    std::setlocale(LC_ALL, "");
    ascii_ = !UsingUtf8();
    const char* type = std::getenv("TERM");
    const std::string named = "the terminal type '" + std::string(type ? type : "") + "'";
    int error = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) {
      refusal = named + " is unknown";
      return false;
    }
    const bool addressable = Capable("cup");
    alternate_screen_ = Capable("smcup");
    // Everything the view turns on, undone.
    exit_sequence_length = 0;
    for (const char* capability : {"sgr0", "op", "cnorm", "rmkx", "rmcup"})
      AppendCapability(capability);
    del_curterm(cur_term);  // newterm sets the terminal up again for itself
    if (!addressable) {
      refusal = named + " cannot be drawn on: it cannot move the cursor";
      return false;
    }
    if (tcgetattr(STDIN_FILENO, &saved_mode) != 0) {
      refusal = "the terminal's modes cannot be read";
      return false;
    }
    // Registered before anything is sent, so that a signal at any moment
    // after this gives the terminal back.
    AddEmergencyRestorer(EmergencyRestore);
    continued_ = TimesContinued();
    screen_ = newterm(nullptr, stdout, stdin);
    if (screen_ == nullptr) {
      refusal = named + " cannot be set up";
      return false;
    }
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

  bool Present(const Surface& surface) override {
    if (released_) return false;
    shown_ = &surface;
    Draw();
    return true;
  }

  void PumpEvents() override {
    if (released_) return;
    if (TerminalGone()) {
      lost_ = true;
      return;
    }
    if (continued_ != TimesContinued()) {
      // Stopped and continued: the shell may have put its own modes back.
      // Leaving and coming back sets every mode again and redraws it all.
      continued_ = TimesContinued();
      endwin();
      refresh();
    }
    // At most what a person could have typed since the last pump: input that
    // never runs dry must not hold the program here.
    int key;
    for (int taken = 0; taken < kMaxKeysAPump && (key = getch()) != ERR; ++taken) {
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

  bool Lost() override { return lost_; }

  void ReleaseTerminal() override {
    if (released_ || screen_ == nullptr) return;
    released_ = true;
    if (!alternate_screen_ && !lost_) {
      // The report is written on the same screen: it stands alone there.
      bkgdset(COLOR_PAIR(0));
      clear();
      refresh();
    }
    flushinp();
    endwin();
    tcflush(STDIN_FILENO, TCIFLUSH);
    RemoveEmergencyRestorer(EmergencyRestore);
  }

 private:
  // A terminal that has hung up, or been closed at the other end.
  static bool TerminalGone() {
    pollfd ends[2] = {{STDIN_FILENO, POLLIN, 0}, {STDOUT_FILENO, POLLOUT, 0}};
    if (poll(ends, 2, 0) <= 0) return false;
    for (const pollfd& end : ends) {
      if (end.revents & (POLLHUP | POLLERR | POLLNVAL)) return true;
    }
    return false;
  }

  // The character a cell is shown as: braille dots where the locale can show
  // them, else one ASCII character for what lies uppermost.
  wchar_t Glyph(const Cell& cell) const {
    if (ascii_) return std::array<wchar_t, 4>{L' ', L'*', L'@', L'@'}[cell.color];
    return cell.dots ? static_cast<wchar_t>(0x2800 + cell.dots) : L' ';
  }

  void SetUpColors() {
    if (!has_colors()) return;
    start_color();
    int ground, load, empty, loaded;
    if (COLORS >= 0x1000000) {  // direct colour: numbers are RGB values
      ground = 0x000000, load = 0x55FFFF, empty = 0xFF55FF, loaded = 0xFFFFFF;
    } else if (COLORS >= 256) {  // nearest of the xterm 256-colour cube
      ground = 16, load = 87, empty = 207, loaded = 231;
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
    const int dots_wide = std::min({COLS * 2, kMaxDotsWide, LINES * 4 * 4 / 3}) / 2 * 2;
    const int dots_high = std::min(dots_wide * 3 / 4, LINES * 4) / 4 * 4;
    cells_wide_ = dots_wide / 2;
    cells_high_ = dots_high / 4;
    left_ = (COLS - cells_wide_) / 2;
    top_ = (LINES - cells_high_) / 2;
    column_start_.assign(dots_wide + 1, 0);
    row_start_.assign(dots_high + 1, 0);
    for (int d = 0; d <= dots_wide; ++d)
      column_start_[d] = d * kSurfaceWidth / std::max(dots_wide, 1);
    for (int d = 0; d <= dots_high; ++d)
      row_start_[d] = d * kSurfaceHeight / std::max(dots_high, 1);
    cells_.assign(static_cast<std::size_t>(cells_wide_) * cells_high_, Cell{0, -1});
    bkgd(COLOR_PAIR(kGroundPair));
    erase();
  }

  // The strongest colour among the pixels one dot stands for; every dot
  // covers at least one pixel.
  int DotColor(const Surface& surface, int dot_x, int dot_y) const {
    const int x0 = column_start_[dot_x], x1 = std::max(x0 + 1, column_start_[dot_x + 1]);
    const int y0 = row_start_[dot_y], y1 = std::max(y0 + 1, row_start_[dot_y + 1]);
    int strongest = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x)
        strongest = std::max(strongest, static_cast<int>(surface.Row(y)[x]));
    }
    return strongest;
  }

  void Draw() {
    for (int cy = 0; cy < cells_high_; ++cy) {
      for (int cx = 0; cx < cells_wide_; ++cx) {
        Cell cell;
        for (int row = 0; row < 4; ++row) {
          for (int column = 0; column < 2; ++column) {
            const int color = DotColor(*shown_, cx * 2 + column, cy * 4 + row);
            if (color == 0) continue;
            cell.dots |= kBrailleBit[row][column];
            cell.color = std::max(cell.color, color);
          }
        }
        Cell& old = cells_[static_cast<std::size_t>(cy) * cells_wide_ + cx];
        if (cell == old) continue;
        old = cell;
        const wchar_t text[2] = {Glyph(cell), 0};
        const attr_t bold = bold_ && cell.color != 0 ? A_BOLD : A_NORMAL;
        cchar_t shown;
        setcchar(&shown, text, bold, static_cast<short>(kGroundPair + cell.color), nullptr);
        mvadd_wch(top_ + cy, left_ + cx, &shown);
      }
    }
    refresh();
  }

  SCREEN* screen_ = nullptr;
  bool released_ = false;
  bool lost_ = false;
  bool ascii_ = false;
  bool alternate_screen_ = true;
  int continued_ = 0;
  bool bold_ = false;
  const Surface* shown_ = nullptr;
  int cells_wide_ = 0, cells_high_ = 0, left_ = 0, top_ = 0;
  std::vector<int> column_start_, row_start_;
  std::vector<Cell> cells_;
};

}  // namespace

std::unique_ptr<View> OpenTerminalView(std::string& refusal) {
  auto view = std::make_unique<TerminalView>();
  if (!view->Open(refusal)) return nullptr;
  return view;
}

}  // namespace platform
