#include "platform/runtime/settings.h"

namespace platform {

Settings current_settings;

void Configure(const Settings& settings) {
  current_settings = settings;
}

}  // namespace platform
