// The keys as the tick path sees them (keys.cpp): KeyPressed and
// ReadKey (console.h) answer from what the last look at the keyboard found.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/tick/pace.h"

namespace platform {

// What a key does in an interactive run, besides ending it. kShowKeys shows
// or hides the keys; kOtherKey does nothing but hide them. kAskedPace is no
// key: the view asked for a pace itself (View::TakeAskedRate).
enum class Control {
  kPauseOrResume,
  kStep,
  kFaster,
  kSlower,
  kAskedPace,
  kSnapshot,
  kShowKeys,
  kOtherKey
};

// A control, with the pace kAskedPace asks for.
struct ControlAsked {
  Control control;
  Pace pace{};
};

// Asks the open view's keyboard. Without --interactive it only notes whether
// a key is waiting, for KeyPressed. With it, every waiting key is taken: an
// ending key (q, Esc, the close button) is kept for KeyPressed and ReadKey,
// the controls are appended to controls in the order typed, the other keys
// as kOtherKey, and a pace the view asks for after them.
void AskKeyboard(std::vector<ControlAsked>& controls);

// True once the run is to end after this tick: a key waits (or an ending key
// was taken), a break is pending, or --ticks is reached. As KeyPressed.
bool EndIsWaiting();

// How many of the coming ticks EndIsWaiting stays false after, unless a key,
// a break or a hang-up comes: none when an end waits now, until --ticks.
std::uint64_t TicksBeforeEnd();

// The run ends after this tick, as --ticks ends it, unless something ends it
// sooner.
void EndAfterTick(std::uint64_t tick);

}  // namespace platform
