// The --stats file: heap statistics as CSV, one row a sample, at tick 0,
// every so many ticks and at the end, streamed to disk as the run goes.
#pragma once

#include <memory>

#include "platform/runtime/settings.h"
#include "platform/watchers/tick_watcher.h"

namespace platform {

// A watcher writing settings.stats_path, a row every settings.stats_every ticks.
std::unique_ptr<TickWatcher> OpenStatsFile(const Settings& settings);

}  // namespace platform
