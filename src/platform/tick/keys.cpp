// The keys between ticks: KeyPressed, ReadKey and the interactive controls.
#include "platform/tick/keys.h"

#include <algorithm>
#include <utility>

#include "platform/console.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/signals.h"
#include "platform/tick/tick_path.h"
#include "platform/views/open_view.h"

namespace platform {
namespace {

// How long ReadKey waits before it looks at the keyboard again.
constexpr Nanos kReadKeyWait = 10 * kMillisecond;

constexpr int kUp = ExtendedKey(PcKey::kUp);
constexpr int kDown = ExtendedKey(PcKey::kDown);
constexpr int kRight = ExtendedKey(PcKey::kRight);

struct {
  bool key_seen = false;        // the last look found a key, or took an ending one
  int ending_key = -1;          // interactive: the key that ends the run, taken
  int pending_scan_code = -1;   // the second half of an extended key
  bool tick_key_taken = false;  // --ticks gave its key
} keys;

bool TickKeyWaiting() {
  const auto& ticks = CurrentSettings().ticks;
  return ticks && !keys.tick_key_taken && TicksDone() >= *ticks;
}

Control ControlOf(int key) {
  switch (key) {
    case ' ':
      return Control::kPauseOrResume;
    case '.':
    case kRight:
      return Control::kStep;
    case '+':
    case '=':  // + unshifted, on most layouts
    case kUp:
      return Control::kFaster;
    case '-':
    case kDown:
      return Control::kSlower;
    case 's':
      return Control::kSnapshot;
    case '?':
    case '/':  // ? unshifted, on most layouts
    case 'h':
      return Control::kShowKeys;
    default:
      return Control::kOtherKey;
  }
}

void TakeControls(Keyboard& keyboard, std::vector<ControlAsked>& controls) {
  while (keys.ending_key < 0 && keyboard.KeyWaiting()) {
    const int key = keyboard.TakeKey();
    if (key == 'q' || key == kEscape) {
      keys.ending_key = key;
      keys.key_seen = true;
    } else {
      controls.push_back({ControlOf(key)});
    }
  }
  View* view = ActiveView();
  if (keys.ending_key >= 0 || view == nullptr) return;
  if (const auto rate = view->TakeAskedRate())
    controls.push_back({Control::kAskedPace, RatePace(std::min(*rate, kMaxRate))});
}

}  // namespace

void AskKeyboard(std::vector<ControlAsked>& controls) {
  TakeTurn();
  Keyboard& keyboard = CurrentKeyboard();
  if (!CurrentSettings().interactive) {
    keys.key_seen = keyboard.KeyWaiting();
  } else {
    TakeControls(keyboard, controls);
  }
  if (HangUpLosesOutput() || (!keys.key_seen && keyboard.Lost())) EndOnLostTerminal();
}

bool EndIsWaiting() {
  return BreakPending() || HangUpPending() || keys.key_seen || keys.pending_scan_code >= 0 ||
         TickKeyWaiting();
}

std::uint64_t TicksBeforeEnd() {
  if (EndIsWaiting()) return 0;
  const auto& ticks = CurrentSettings().ticks;
  if (!ticks || keys.tick_key_taken) return ~std::uint64_t{0};
  // The end waits after tick *ticks: the ticks before it are free.
  return *ticks - TicksDone() - 1;
}

// As --ticks itself: the tick path then pays nothing more a tick for it.
void EndAfterTick(std::uint64_t tick) {
  auto& ticks = current_settings.ticks;
  ticks = std::min(ticks.value_or(tick), tick);
}

}  // namespace platform

bool KeyPressed() {
  return platform::EndIsWaiting();
}

char ReadKey() {
  using namespace platform;
  for (;;) {
    if (BreakPending()) EndAfterBreak();
    if (HangUpLosesOutput()) EndOnLostTerminal();
    if (HangUpPending()) return '\r';  // stands for the key the terminal can no longer give
    if (keys.pending_scan_code >= 0) {
      const char scan_code = static_cast<char>(keys.pending_scan_code);
      keys.pending_scan_code = -1;
      return scan_code;
    }
    if (keys.ending_key >= 0) {
      keys.key_seen = false;
      return static_cast<char>(std::exchange(keys.ending_key, -1));
    }
    if (TickKeyWaiting()) {
      keys.tick_key_taken = true;
      return '\r';
    }
    Keyboard& keyboard = CurrentKeyboard();
    if (keyboard.KeyWaiting()) {
      const int key = keyboard.TakeKey();
      keys.key_seen = false;
      if (key < kExtendedKey) return static_cast<char>(key);
      keys.pending_scan_code = key - kExtendedKey;
      return 0;
    }
    if (keyboard.Lost()) EndOnLostTerminal();
    SleepUntil(Now() + kReadKeyWait);
  }
}
