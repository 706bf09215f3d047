/*
 * Turns an errno value, such as WriteAll returns, into a message through strerror.
 */
#include <cstring>

#include "platform/runtime/write_all.h"

namespace platform {

std::string StandardOutputFailure(int error_number) {
  return std::string("colony: cannot write to standard output: ") + std::strerror(error_number);
}

}  // namespace platform
