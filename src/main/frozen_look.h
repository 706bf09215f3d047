// The look for a frozen run, between ticks (colony/frozen.h).
#pragma once

#include "platform/runtime/settings.h"

// Looks for a freeze when the settings ask for what it finds: a stats file,
// the live figures, or the end of a frozen run.
void WatchForFreeze(const platform::Settings& settings);
