// Where the program's code begins, so that an address in it can be told as
// an offset, as the run-time error does.
#pragma once

#include <cstdint>

namespace platform {

std::uintptr_t ImageStart();

}  // namespace platform
