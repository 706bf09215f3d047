#include "platform/view.h"
namespace platform {
std::unique_ptr<View> OpenTerminalView() {
  return nullptr;
}
}  // namespace platform
