/*
 * Never opens a window, so callers must handle getting no view.
 */
#include "platform/view.h"
namespace platform {
std::unique_ptr<View> OpenWindowView() {
  return nullptr;
}
}  // namespace platform
