// WebAssembly code lives outside the memory the program addresses: there is
// no image start to subtract, so an address is told as it is.
#include "platform/runtime/image_start.h"

namespace platform {

std::uintptr_t ImageStart() {
  return 0;
}

}  // namespace platform
