/*
 * Keeps one copy of the settings, which each Configure replaces whole.
 */
#include "platform/settings.h"

namespace platform {
namespace {
Settings current;
}

void Configure(const Settings& settings) {
  current = settings;
}
const Settings& CurrentSettings() {
  return current;
}

}  // namespace platform
