/*
 * Repeats write until nothing is left, since one call may take only part.
 */
#include "platform/runtime/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace platform {

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    // Zero written sets no errno, so EIO stands in and the loop ends.
    if (written <= 0) return written < 0 ? errno : EIO;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

}  // namespace platform
