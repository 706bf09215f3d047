/*
 * Defines the one settings object that the inline CurrentSettings reads.
 */
#include "platform/runtime/settings.h"

namespace platform {

Settings current_settings;

}  // namespace platform
