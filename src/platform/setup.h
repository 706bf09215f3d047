// The platform put together for one run: what main calls before the
// program's first statement. The top of the platform; nothing in it includes
// this.
#pragma once

#include "platform/runtime/settings.h"

namespace platform {

// Keeps the settings and switches on what they ask for: the view InitGraph
// opens, the watchers (--record, --stats, the progress line) and the snapshot
// CloseGraph writes. Again with other settings, the last call counts.
void Configure(const Settings& settings);

}  // namespace platform
