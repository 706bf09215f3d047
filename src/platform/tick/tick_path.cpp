// The tick path between two ticks: the pace (a delay, a rate or flat out),
// the frames, the looks at the keys, and in an interactive run the controls
// and the live figures. The order of it all is drawn in tick.h.
#include "platform/tick/tick_path.h"

#include <algorithm>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/files/snapshot.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/colony_facts.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/signals.h"
#include "platform/tick/figures.h"
#include "platform/tick/keys.h"
#include "platform/tick/pace.h"
#include "platform/views/open_view.h"
#include "platform/watchers/heap_stats.h"
#include "platform/watchers/tick_watcher.h"

namespace platform {
namespace {

// A tick delayed this long is shown whole whatever the view's refresh, so the
// default pace shows every tick (the terminal's refresh is 1/30 s).
constexpr std::uint16_t kEveryTickShownMs = 30;
constexpr Nanos kFiguresEvery = kSecond / 4;
constexpr Nanos kSpeedMeasuredOver = kSecond / 10;
constexpr Nanos kNoteLasts = 3 * kSecond;

enum class PaceKind { kDelay, kRate, kFlatOut };

// All the tick path's state.
struct {
  std::uint64_t ticks_until_look = 1;
  PaceKind pace = PaceKind::kDelay;
  std::uint16_t delay_ms = 0;  // each tick's delay, at kDelay; from TicksBegin, then each Delay
  Schedule schedule;
  Pace slowest = RatePace(1);  // where the pace keys stop going down
  Countdown countdown;
  Every frames{kSecond / 60};
  Every key_looks{kSecond / 60};
  std::uint64_t shown_tick = ~std::uint64_t{0};
  std::vector<ControlAsked> controls;
  bool paused = false;
  bool step = false;
  bool keys_shown = false;
  // The live figures.
  Every figures{kFiguresEvery};
  Speedometer speed{kSpeedMeasuredOver};
  unsigned loads_placed = 0;
  std::string note;
  Nanos note_until = 0;
} path;

bool Interactive() {
  return CurrentSettings().interactive;
}

// A frame of the newest whole tick, when a refresh has passed since the last
// one (or every_tick) and a tick has been done since.
void ShowFrame(Nanos now, bool every_tick) {
  View* view = ActiveView();
  if (view == nullptr || path.shown_tick == TicksDone()) return;
  if (!every_tick && !path.frames.Due(now)) return;
  view->Present(shared_surface);
  path.shown_tick = TicksDone();
  // The ticks never wait on frames slower than a refresh.
  path.frames.DoneTaking(now, Now());
}

// A look at the keys that is noted, so that the next one falls due a refresh
// after it.
void TimedLookAtKeys(Nanos now) {
  AskKeyboard(path.controls);
  path.key_looks.Done(now);
}

Pace PaceNow() {
  switch (path.pace) {
    case PaceKind::kRate:
      return path.schedule.pace();
    case PaceKind::kFlatOut:
      return Pace{};
    case PaceKind::kDelay:
      break;
  }
  return DelayPace(path.delay_ms);
}

void ShowFigures(Nanos now, bool now_anyway) {
  View* view = ActiveView();
  if (!Interactive() || view == nullptr) return;
  if (!now_anyway && !path.figures.Due(now)) return;
  // Paused, the count starts again, so that the pause is not in the speed.
  if (path.paused) {
    path.speed.Hold(now, TicksDone());
  } else {
    path.speed.Measure(now, TicksDone());
  }
  if (!path.note.empty() && now >= path.note_until) path.note.clear();
  const HeapStats heaps = MeasureHeaps(shared_surface, TicksDone());
  view->ShowFigures(FiguresPartsOf({.tick = TicksDone(),
                                    .ticks_per_second = path.paused ? 0 : path.speed.reached(),
                                    .loads_left = heaps.census,
                                    .loads_placed = path.loads_placed,
                                    .heaps = heaps.heaps,
                                    .paused = path.paused,
                                    .resume_rate = PaceNow().PerSecond(),
                                    .conserving = ColonyTold().conserving,
                                    .frozen_since = heaps.frozen_since,
                                    .note = path.note}));
  path.figures.Done(now);
}

// From now on, this pace, counted from this tick.
void KeepPace(Pace pace, Nanos now) {
  path.pace = pace.flat_out() ? PaceKind::kFlatOut : PaceKind::kRate;
  if (!pace.flat_out()) path.schedule.Start(now, TicksDone(), pace);
  path.countdown.Restart(now, TicksDone());
  path.ticks_until_look = 1;
  if (View* view = ActiveView()) view->ShowPace(pace.ticks, pace.span);
}

void WriteSnapshotNow(Nanos now) {
  const std::string name =
      "colony-" + std::to_string(SeedUsed()) + "-" + std::to_string(TicksDone()) + ".png";
  const std::string error = WriteSnapshot(shared_surface, name);
  path.note = error.empty() ? "wrote " + name : "cannot write " + name + ": " + error;
  path.note_until = now + kNoteLasts;
}

void ActOnControls(Nanos now) {
  if (path.controls.empty()) return;
  std::size_t done = 0;
  while (done < path.controls.size() && !path.step) {
    const auto [control, asked_pace] = path.controls[done++];
    // The keys shown go at the next key, which still does what it does; a
    // pace the view asked for is no key.
    if ((path.keys_shown && control != Control::kAskedPace) || control == Control::kShowKeys) {
      path.keys_shown = !path.keys_shown && control == Control::kShowKeys;
      if (View* view = ActiveView()) view->ShowKeys(path.keys_shown);
    }
    switch (control) {
      case Control::kPauseOrResume:
        path.paused = !path.paused;
        // The schedule starts again on resuming: the pause is not caught up.
        if (!path.paused && path.pace != PaceKind::kDelay) KeepPace(PaceNow(), now);
        break;
      case Control::kStep:
        path.step = path.paused;
        break;
      case Control::kFaster:
        KeepPace(Faster(PaceNow()), now);
        break;
      case Control::kSlower:
        KeepPace(Slower(PaceNow(), path.speed.reached(), path.slowest), now);
        break;
      case Control::kAskedPace:
        KeepPace(asked_pace, now);
        break;
      case Control::kSnapshot:
        WriteSnapshotNow(now);
        break;
      case Control::kShowKeys:
      case Control::kOtherKey:
        break;
    }
  }
  // The keys typed after a step wait for the tick it runs.
  path.controls.erase(path.controls.begin(), path.controls.begin() + static_cast<long>(done));
  ShowFigures(now, true);
}

// Sleeps until end, unlike SleepUntil in slices of one refresh with a look at
// the keys after each. In an interactive run a control ends the sleep early.
void SleepLookingAtKeys(Nanos end) {
  for (;;) {
    const Nanos now = Now();
    if (now >= end || BreakPending() || HangUpPending()) return;
    const Nanos wake = std::min(end, now + path.key_looks.interval());
    SleepUntil(wake);
    if (wake >= end) return;
    TimedLookAtKeys(wake);
    if (Interactive() && (!path.controls.empty() || EndIsWaiting())) return;
  }
}

// Frames and keys go on while paused, a refresh apart; a step runs one tick.
void WhilePaused() {
  path.ticks_until_look = 1;
  while (path.paused && !EndIsWaiting()) {
    const Nanos now = Now();
    ShowFrame(now, false);
    TimedLookAtKeys(now);
    ActOnControls(now);
    ShowFigures(now, false);
    if (std::exchange(path.step, false)) return;
    if (path.paused) SleepUntil(now + path.key_looks.interval());
  }
}

// Everything between two ticks once the countdown has run out, after a tick
// that asked for asked_ms.
[[gnu::noinline]] void BetweenTicks(std::uint16_t asked_ms) {
  const Nanos now = Now();
  path.ticks_until_look = 1;
  switch (path.pace) {
    case PaceKind::kDelay:
      path.delay_ms = CurrentSettings().delay_ms.value_or(asked_ms);
      // The delay counts from the end of the tick, so showing the frame
      // takes none of the tick's length beyond it.
      ShowFrame(now, path.delay_ms >= kEveryTickShownMs);
      SleepLookingAtKeys(now + path.delay_ms * kMillisecond);
      TimedLookAtKeys(Now());
      break;
    case PaceKind::kRate: {
      ShowFrame(now, false);
      if (path.key_looks.Due(now)) TimedLookAtKeys(now);
      SleepLookingAtKeys(path.schedule.EndOf(TicksDone()));
      const Pace pace = path.schedule.pace();
      const std::uint64_t per_look =
          std::max<std::uint64_t>(1, std::uint64_t{pace.ticks} * kMillisecond / pace.span);
      path.ticks_until_look = std::min(path.countdown.Next(Now(), TicksDone()), per_look);
      break;
    }
    case PaceKind::kFlatOut:
      ShowFrame(now, false);
      if (path.key_looks.Due(now)) TimedLookAtKeys(now);
      path.ticks_until_look = path.countdown.Next(now, TicksDone());
      break;
  }
  if (!Interactive()) return;
  // Read again: the tick may have slept since.
  const Nanos later = Now();
  ActOnControls(later);
  ShowFigures(later, false);
  if (path.paused) WhilePaused();
}

// The delay the colony told its ticks would ask for, unless replaced.
std::uint16_t StartingDelayMs() {
  return CurrentSettings().delay_ms.value_or(ColonyTold().tick_delay_ms);
}

}  // namespace

std::uint64_t ticks_done = 0;

double StartingTickSeconds() {
  const Settings& settings = CurrentSettings();
  if (settings.rate) return 1.0 / *settings.rate;
  return StartingDelayMs() / 1000.0;
}

}  // namespace platform

void TicksBegin() {
  using namespace platform;
  // An output that fails ends the run as soon as it can, as --ticks does:
  // its ticks would be spent for nothing.
  if (WatchersBegin(shared_surface)) EndAfterTick(0);
  const Nanos now = Now();
  if (View* view = ActiveView()) {
    path.frames.SetInterval(view->FrameNanoseconds());
    path.key_looks.SetInterval(view->FrameNanoseconds());
  }
  path.speed.Hold(now, TicksDone());
  if (CurrentSettings().interactive) path.loads_placed = MeasureHeaps(shared_surface, 0).census;
  const Settings& settings = CurrentSettings();
  path.delay_ms = StartingDelayMs();
  const Pace start = settings.rate ? RatePace(*settings.rate) : DelayPace(path.delay_ms);
  path.slowest = SlowestFrom(start);
  if (settings.rate || start.flat_out()) KeepPace(start, now);
  ShowFigures(now, true);
}

// The common tick, fast and flat out, only counts: it needs no stack frame.
void Delay(std::uint16_t Milliseconds) {
  using namespace platform;
  ++ticks_done;
  if (WatchersAfterTick(ticks_done, shared_surface)) [[unlikely]]
    EndAfterTick(ticks_done);
  if (--path.ticks_until_look != 0) [[likely]]
    return;
  BetweenTicks(Milliseconds);
}

std::uint64_t QuietTicks() {
  using namespace platform;
  // The last of them is tick ticks_done + quiet, which must come before the
  // look, the next watched tick and the end.
  std::uint64_t quiet = std::min(path.ticks_until_look - 1, TicksBeforeEnd());
  if (next_watched_tick <= ticks_done) return 0;
  return std::min(quiet, next_watched_tick - ticks_done - 1);
}

void PassQuietTicks(std::uint64_t ticks) {
  using namespace platform;
  ticks_done += ticks;
  path.ticks_until_look -= ticks;
}
