// Preloaded into the program: the first LARGE_BLOCKS_GIVEN blocks of 2 MiB
// or more (the field's surface first) are given, every later one fails, as
// when the address space runs out part way.
#include <dlfcn.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t kLarge = std::size_t{2} << 20;

bool Given(std::size_t size) {
  static std::atomic<int> given = 0;
  static const char* const said = std::getenv("LARGE_BLOCKS_GIVEN");
  static const int most = said ? std::atoi(said) : 1;
  return size < kLarge || given.fetch_add(1) < most;
}

}  // namespace

extern "C" void* aligned_alloc(std::size_t alignment, std::size_t size) {
  using Allocate = void* (*)(std::size_t, std::size_t);
  static const auto real = reinterpret_cast<Allocate>(dlsym(RTLD_NEXT, "aligned_alloc"));
  return Given(size) ? real(alignment, size) : nullptr;
}

// As the library's: the new handler is asked until there is memory.
void* operator new(std::size_t size) {
  const bool given = Given(size);
  for (;;) {
    if (void* memory = given ? std::malloc(size ? size : 1) : nullptr) return memory;
    const std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}
