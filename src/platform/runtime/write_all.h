// Writing every byte, and saying so when standard output takes none.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Writes all of bytes to fd, again after an interruption. Returns 0, or the
// errno of the write that failed (EIO for one that wrote nothing).
int WriteAll(int fd, std::string_view bytes);

// "colony: cannot write to standard output: REASON", the one line a failed
// write to standard output is reported with (output_failure.cpp).
std::string StandardOutputFailure(int error_number);

}  // namespace platform
