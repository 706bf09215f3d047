#include "platform/runtime/image_start.h"

// Start of the executable's image, from the GNU linker.
extern "C" const char __executable_start;

namespace platform {

std::uintptr_t ImageStart() {
  return reinterpret_cast<std::uintptr_t>(&__executable_start);
}

}  // namespace platform
