// Preloaded into the program: every allocation that may fail, fails.
#include <cstddef>
#include <new>

void* operator new(std::size_t, const std::nothrow_t&) noexcept {
  return nullptr;
}
