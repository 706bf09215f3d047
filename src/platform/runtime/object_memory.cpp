// Heap memory for the program's objects. When none is left the program ends
// with run-time error 203, naming where in the executable it was asked for.
#include <cinttypes>
#include <cstdio>
#include <new>

#include "platform/console.h"
#include "platform/runtime/exit.h"
#include "platform/runtime/image_start.h"
#include "platform/runtime/seams.h"

namespace platform {
namespace {

void* SystemAllocate(std::size_t size) {
  return ::operator new(size, std::nothrow);
}

HeapAllocator allocate = SystemAllocate;

[[noreturn]] void OutOfMemory(const void* caller) {
  const auto offset =
      static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(caller) - ImageStart());
  char location[16];
  std::snprintf(location, sizeof location, "%04" PRIX32 ":%04" PRIX32, (offset >> 16) & 0xFFFF,
                offset & 0xFFFF);
  Write("Runtime error ");
  Write(unsigned{kOutOfMemory});
  Write(" at ");
  Write(location);
  Write('.');
  WriteLn();
  Halt(kOutOfMemory);
}

}  // namespace

void SetHeapAllocator(HeapAllocator allocator) {
  allocate = allocator ? allocator : SystemAllocate;
}

__attribute__((noinline)) void* HeapAllocate(std::size_t size) {
  void* memory = allocate(size);
  if (memory == nullptr) OutOfMemory(__builtin_return_address(0));
  return memory;
}

void HeapRelease(void* memory) {
  ::operator delete(memory);
}

}  // namespace platform
