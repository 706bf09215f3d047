// A page's standard output is its console box, which takes every write; were
// one refused, its number would say why. The C library's messages for every
// error are 1.4 KB of the page gzipped (bench/web.mjs weighs it).
#include <string>

#include "platform/runtime/write_all.h"

namespace platform {

std::string StandardOutputFailure(int error_number) {
  return "colony: cannot write to standard output: error " + std::to_string(error_number);
}

}  // namespace platform
