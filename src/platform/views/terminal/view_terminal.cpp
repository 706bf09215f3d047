// The surface in a text terminal, through ncursesw.
//
// The field is drawn with braille characters as terminal_cells.h lays them
// out, in the palette's colours: exact where the terminal takes direct
// colour, the nearest of 256 where it has those, the basic cyan, magenta and
// white otherwise. Each frame (at most 30 a second) only the changed cells
// are sent. In a locale that is not UTF-8 a cell is one ASCII character
// instead (terminal_cells.h). The live figures of an interactive run take the
// bottom row: the picture is laid out in the rows above it.
//
// The terminal is in raw mode: every key, Ctrl-C too, is an ordinary key.
// It is given back on every way out, and typed keys never reach the shell;
// after a stop and continue it is taken again and the field drawn anew. A
// terminal that has gone away ends the program.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/settings.h"
#include "platform/runtime/signals.h"
#include "platform/surface/colors.h"
#include "platform/surface/palette.h"
#include "platform/views/keys_help.h"
#include "platform/views/terminal/terminal_cells.h"
#include "platform/views/view.h"

#include <term.h>  // last: it defines macros with everyday names

namespace platform {
namespace {

constexpr short kGroundPair = 1;  // pairs 1 to 4 hold colour indices 0 to 3
constexpr int kMaxKeysAPump = 4096;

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

// A curses key that has no character, as the PC reported it (pc_keys.h).
int PcKeyOf(int key) {
  switch (key) {
    case KEY_UP:
      return ExtendedKey(PcKey::kUp);
    case KEY_DOWN:
      return ExtendedKey(PcKey::kDown);
    case KEY_LEFT:
      return ExtendedKey(PcKey::kLeft);
    case KEY_RIGHT:
      return ExtendedKey(PcKey::kRight);
    case KEY_HOME:
      return ExtendedKey(PcKey::kHome);
    case KEY_END:
      return ExtendedKey(PcKey::kEnd);
    case KEY_PPAGE:
      return ExtendedKey(PcKey::kPageUp);
    case KEY_NPAGE:
      return ExtendedKey(PcKey::kPageDown);
    case KEY_IC:
      return ExtendedKey(PcKey::kInsert);
    case KEY_DC:
      return ExtendedKey(PcKey::kDelete);
    default:
      if (key >= KEY_F(1) && key <= KEY_F(10)) return ExtendedKey(FunctionKey(key - KEY_F(1) + 1));
      return kUnknownKey;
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

  // On failure, refusal says why.
  bool Open(std::string& refusal) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
      refusal = "not a terminal (standard input and output must both be one)";
      return false;
    }
    std::setlocale(LC_ALL, "");
    charset_ = UsingUtf8() ? CellCharset::kBraille : CellCharset::kAscii;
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
    // Raw mode makes the terminal's suspend key (Ctrl-Z, unless stty says
    // otherwise) a key; an interactive run suspends on it all the same.
    if (saved_mode.c_cc[VSUSP] != _POSIX_VDISABLE) suspend_key_ = saved_mode.c_cc[VSUSP];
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

  Nanos FrameNanoseconds() const override { return kSecond / 30; }

  void ShowFigures(const FiguresParts& figures) override {
    if (released_) return;
    figures_ = figures;
    DrawFigures();
    refresh();
  }

  void ShowKeys(bool shown) override {
    if (released_) return;
    keys_shown_ = shown;
    // Hidden, the cells under them are drawn again.
    Layout();
    if (shown_ != nullptr) Draw();
    DrawKeys();
    refresh();
  }

  void Present(const Surface& surface) override {
    if (released_) return;
    shown_ = &surface;
    Draw();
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
        DrawKeys();
      } else if (key == suspend_key_ && CurrentSettings().interactive) {
        Suspend();
      } else if (key >= 0 && key < 256) {
        QueueKey(key);
      } else if (key < KEY_MOUSE) {
        QueueKey(PcKeyOf(key));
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
  // As the suspend key does outside raw mode: the terminal given back and the
  // job stopped; once continued (fg), the terminal taken again and the field
  // drawn anew. Where no stop is taken (SIGTSTP ignored) the run goes on.
  void Suspend() {
    endwin();
    kill(0, SIGTSTP);
    continued_ = TimesContinued();
    refresh();
  }

  // A terminal that has hung up, or been closed at the other end.
  static bool TerminalGone() {
    pollfd ends[2] = {{STDIN_FILENO, POLLIN, 0}, {STDOUT_FILENO, POLLOUT, 0}};
    if (poll(ends, 2, 0) <= 0) return false;
    for (const pollfd& end : ends) {
      if (end.revents & (POLLHUP | POLLERR | POLLNVAL)) return true;
    }
    return false;
  }

  // The palette's colours as near as the terminal has them: exact with direct
  // colour, the nearest of the 256-colour cube, or the basic eight (bright
  // ones by bold where there are no sixteen).
  void SetUpColors() {
    if (!has_colors()) return;
    start_color();
    int ground, load, empty, loaded;
    if (COLORS >= 0x1000000) {  // direct colour: numbers are RGB values
      ground = DirectColor(kPalette[kGroundColor]), load = DirectColor(kPalette[kLoadColor]);
      empty = DirectColor(kPalette[kEmptyCarrierColor]);
      loaded = DirectColor(kPalette[kLoadedCarrierColor]);
    } else if (COLORS >= 256) {
      ground = CubeColor(kPalette[kGroundColor]), load = CubeColor(kPalette[kLoadColor]);
      empty = CubeColor(kPalette[kEmptyCarrierColor]);
      loaded = CubeColor(kPalette[kLoadedCarrierColor]);
    } else {
      ground = COLOR_BLACK, load = COLOR_CYAN, empty = COLOR_MAGENTA, loaded = COLOR_WHITE;
      bold_ = COLORS < 16;
      if (!bold_) load += 8, empty += 8, loaded += 8;
    }
    // Blank cells share the loads' colour, so fewer colour changes are sent.
    const int colors[kColorCount] = {load, load, empty, loaded};
    for (int i = 0; i < kColorCount; ++i) init_extended_pair(kGroundPair + i, colors[i], ground);
  }

  // The picture's size and place for the terminal's size now.
  void Layout() {
    // An interactive run keeps the bottom row for the figures.
    const Settings& settings = CurrentSettings();
    layout_ = LayOutCells(COLS, settings.interactive ? std::max(LINES - 1, 1) : LINES,
                          settings.field_width, settings.field_height);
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
        const wchar_t text[2] = {CellGlyph(cell, charset_), 0};
        const attr_t bold = bold_ && cell.color != 0 ? A_BOLD : A_NORMAL;
        cchar_t shown;
        setcchar(&shown, text, bold, static_cast<short>(kGroundPair + cell.color), nullptr);
        mvadd_wch(layout_.top + cy, layout_.left + cx, &shown);
      }
    }
    DrawKeys();
    refresh();
  }

  // The keys' box for a terminal of `rows` above the figures: on a short
  // one it loses its margin rows, then the blank line, then the colours,
  // so that every key stays in sight.
  static std::vector<std::string_view> FittedKeysBox(int rows, int& margin) {
    std::vector<std::string_view> box = KeysBox();
    margin = static_cast<int>(box.size()) + 2 <= rows ? 1 : 0;
    const auto drop = [&box](std::string_view line) {
      box.erase(std::remove(box.begin(), box.end(), line), box.end());
    };
    if (static_cast<int>(box.size()) > rows) drop("");
    if (static_cast<int>(box.size()) > rows)
      for (std::string_view line : kColoursHelp) drop(line);
    return box;
  }

  // The keys, when shown, in a box of their own at the centre, over the
  // cells the frames write.
  void DrawKeys() {
    if (!keys_shown_) return;
    const int rows = std::max(LINES - 1, 1);
    int margin = 1;
    const std::vector<std::string_view> box = FittedKeysBox(rows, margin);  // curses takes "lines"
    std::size_t longest = 0;
    for (std::string_view line : box) longest = std::max(longest, line.size());
    const int width = static_cast<int>(longest) + 4;
    const int height = static_cast<int>(box.size()) + 2 * margin;
    const int left = std::max(0, (COLS - width) / 2);
    const int top = std::max(0, (rows - height) / 2);
    attrset(COLOR_PAIR(kGroundPair + kLoadedCarrierColor) | A_REVERSE);
    for (int y = 0; y < height && top + y < LINES; ++y) {
      std::string text(static_cast<std::size_t>(width), ' ');
      const int line = y - margin;
      if (line >= 0 && line < static_cast<int>(box.size()))
        text.replace(2, box[line].size(), box[line]);
      mvaddnstr(top + y, left, text.c_str(), std::min(width, COLS - left));
    }
    attrset(A_NORMAL);
    // The cells under the box no longer show what cells_ remembers.
    for (int y = top; y < top + height; ++y) {
      for (int x = left; x < left + width; ++x) {
        const int cx = x - layout_.left, cy = y - layout_.top;
        if (cx >= 0 && cx < layout_.cells_wide && cy >= 0 && cy < layout_.cells_high)
          cells_[static_cast<std::size_t>(cy) * layout_.cells_wide + cx] = Cell{0, -1};
      }
    }
  }

  // The figures on the bottom row, which the layout leaves free, then how to
  // end and to see the keys, as far as the row has room for it: a narrow row
  // drops the hint first, then the figures least needed (figures_row.h).
  void DrawFigures() {
    if (figures_.empty() || layout_.top + layout_.cells_high >= LINES) return;
    const int row = LINES - 1;
    std::string line;
    for (const char* hint : {"q ends, ? or h shows the keys", "q ends, ? keys"}) {
      FiguresParts parts = figures_;
      parts.push_back({hint, -1});
      line = Fitted(parts, COLS - 1);
      if (line.ends_with(hint)) break;
    }
    move(row, 0);
    clrtoeol();
    attrset(COLOR_PAIR(kGroundPair + kLoadedCarrierColor));
    mvaddstr(row, 0, line.c_str());
    attrset(A_NORMAL);
  }

  SCREEN* screen_ = nullptr;
  bool released_ = false;
  bool lost_ = false;
  CellCharset charset_ = CellCharset::kBraille;
  bool alternate_screen_ = true;
  int continued_ = 0;
  int suspend_key_ = -1;
  bool bold_ = false;
  const Surface* shown_ = nullptr;
  CellLayout layout_;
  std::vector<Cell> cells_;
  FiguresParts figures_;
  bool keys_shown_ = false;
};

}  // namespace

std::unique_ptr<View> OpenTerminalView(std::string& refusal) {
  auto view = std::make_unique<TerminalView>();
  if (!view->Open(refusal)) return nullptr;
  return view;
}

}  // namespace platform
