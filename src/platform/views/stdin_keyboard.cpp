#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>

#include "platform/runtime/exit.h"
#include "platform/runtime/signals.h"
#include "platform/views/keyboard.h"

namespace platform {
namespace {

std::deque<unsigned char> waiting;
bool input_ended = false;

bool raw_mode = false;
termios saved_mode;
termios raw_settings;
int continued_seen = 0;

// Async-signal-safe; also drops typed keys so that they never reach the shell.
void RestoreMode() {
  if (raw_mode) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_mode);
}

// A run in the background of its terminal (started with &) leaves the
// terminal alone: changing its mode or reading it would stop the run.
bool InBackground() {
  static const bool terminal = isatty(STDIN_FILENO);
  if (!terminal) return false;
  const pid_t foreground = tcgetpgrp(STDIN_FILENO);
  return foreground >= 0 && foreground != getpgrp();
}

void ReadWhatIsWaiting() {
  if (InBackground()) return;
  pollfd input{STDIN_FILENO, POLLIN, 0};
  if (poll(&input, 1, 0) <= 0) return;
  if (input.revents & POLLNVAL) {
    input_ended = true;
    return;
  }
  unsigned char bytes[256];
  const ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
  if (count > 0) {
    waiting.insert(waiting.end(), bytes, bytes + count);
  } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
    input_ended = true;
  }
}

}  // namespace

bool StdinKeyboard::KeyWaiting() {
  if (raw_mode && continued_seen != TimesContinued() && !InBackground()) {
    // Stopped and continued: the shell may have put its own modes back.
    continued_seen = TimesContinued();
    tcsetattr(STDIN_FILENO, TCSANOW, &raw_settings);
  }
  if (waiting.empty() && !input_ended) ReadWhatIsWaiting();
  return !waiting.empty();
}

int StdinKeyboard::TakeKey() {
  const int key = waiting.front();
  waiting.pop_front();
  return key;
}

// Only what is waiting now: a stream that never ends must not hold the
// program here.
void StdinKeyboard::DiscardKeys() {
  waiting.clear();
  int left = 0;
  if (input_ended || ioctl(STDIN_FILENO, FIONREAD, &left) != 0) return;
  while (left > 0) {
    unsigned char bytes[4096];
    const ssize_t count = read(STDIN_FILENO, bytes, std::min<std::size_t>(sizeof bytes, left));
    if (count <= 0) return;
    left -= static_cast<int>(count);
  }
}

// A terminal in raw mode ends only by hanging up.
bool StdinKeyboard::Lost() {
  return input_ended && raw_mode;
}

void StdinKeyboard::EnterRawMode() {
  if (raw_mode || !isatty(STDIN_FILENO) || InBackground() ||
      tcgetattr(STDIN_FILENO, &saved_mode) != 0)
    return;
  termios raw = saved_mode;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
  raw_mode = true;
  raw_settings = raw;
  continued_seen = TimesContinued();
  AddEmergencyRestorer(RestoreMode);
  AtExit(RestoreMode, kAtProcessExit);
}

StdinKeyboard& TheStdinKeyboard() {
  static StdinKeyboard keyboard;
  return keyboard;
}

}  // namespace platform
