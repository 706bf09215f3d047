// WebAssembly code has no address in memory: a return address is already an
// offset into the module (-sUSE_OFFSET_CONVERTER).
#include "platform/runtime/image_start.h"

namespace platform {

std::uintptr_t ImageStart() {
  return 0;
}

}  // namespace platform
