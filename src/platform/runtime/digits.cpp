/*
 * Puts a comma wherever a multiple of three digits remains, except at the front: 1234567 gets them
 * before 2 and 5.
 */
#include "platform/runtime/digits.h"

namespace platform {

std::string WithThousands(std::uint64_t number) {
  const std::string digits = std::to_string(number);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ",";
    grouped += digits[i];
  }
  return grouped;
}

}  // namespace platform
