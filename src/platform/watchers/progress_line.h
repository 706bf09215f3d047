// A progress line on standard error for a long batch run: ticks done, ticks a
// second and time left, from the first second on; erased when the run ends.
#pragma once

#include <memory>

#include "platform/runtime/settings.h"
#include "platform/watchers/tick_watcher.h"

namespace platform {

// nullptr unless the run is invisible, has a known end (--ticks) and
// standard error is a terminal.
std::unique_ptr<TickWatcher> OpenProgressLine(const Settings& settings);

}  // namespace platform
