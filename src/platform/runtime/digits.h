// Numbers as a person reads them. Files keep plain digits.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// 1234567 as "1,234,567".
std::string WithThousands(std::uint64_t number);

}  // namespace platform
