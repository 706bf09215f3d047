// The page's chart of the run: loads left, heaps and the loads held (under the
// conserving rules), sent to the page (Module.chartPoint) at ticks spread
// evenly on a log scale, from 4 to 1,000 times a second, and once more at
// the end of the ticks.
#pragma once

#include <memory>

#include "platform/watchers/tick_watcher.h"

namespace platform {

std::unique_ptr<TickWatcher> OpenChartFeed();

}  // namespace platform
