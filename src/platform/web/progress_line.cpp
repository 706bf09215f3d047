// A page's standard error is a box of text, no terminal: a line rewritten in
// place with \r and erased means nothing there, so a page shows none.
#include "platform/watchers/progress_line.h"

namespace platform {

std::unique_ptr<TickWatcher> OpenProgressLine(const Settings&) {
  return nullptr;
}

}  // namespace platform
