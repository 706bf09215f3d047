// What the colony told of its run (TellColonyFacts, console.h), for the
// stats, the figures and the pace.
#pragma once

#include "platform/console.h"

namespace platform {

const ColonyFacts& ColonyTold();

}  // namespace platform
