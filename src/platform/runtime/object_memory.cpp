// Heap memory for the program's objects. When none is left the program ends
// with run-time error 203, naming where in the executable it was asked for.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string_view>

#include <unistd.h>

#include "platform/console.h"
#include "platform/runtime/exit.h"
#include "platform/runtime/image_start.h"
#include "platform/runtime/seams.h"
#include "platform/runtime/signals.h"

namespace platform {
namespace {

void* SystemAllocate(std::size_t size) {
  return ::operator new(size, std::nothrow);
}

HeapAllocator allocate = SystemAllocate;

// The error's line, made without memory from the heap, and whether it is out.
char error_line[48];
std::atomic<bool> line_written = false;

// "Runtime error 203 at SSSS:OOOO.", the address as segment and offset in
// hexadecimal. Put together by hand: the page carries no formatted printing.
void SayWhere(std::uint32_t address) {
  constexpr std::string_view kStart = "Runtime error 203 at ";
  static_assert(kOutOfMemory == 203);
  char* at = std::copy(kStart.begin(), kStart.end(), error_line);
  for (int digit = 7; digit >= 0; --digit) {
    *at++ = "0123456789ABCDEF"[address >> (4 * digit) & 0xF];
    if (digit == 4) *at++ = ':';
  }
  *at++ = '.';
  *at = '\0';
}

[[noreturn]] void OutOfMemory(const void* caller) {
  SayWhere(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(caller) - ImageStart()));
  Write(error_line);
  WriteLn();
  line_written = true;
  Halt(kOutOfMemory);
}

// Room for the error's line and the program's end, given back when the
// run-time library finds no more memory.
constexpr std::size_t kReserveSize = 64 * 1024;
void* reserve = nullptr;
// Another thread (the recorder's) may run out at the same time as the first.
std::atomic<bool> ending = false;
thread_local bool this_thread_ending = false;

[[noreturn]] void EndForMemory() {
  if (ending.exchange(true)) {
    // Another thread is ending the program: it does so without this one.
    if (!this_thread_ending)
      for (;;) pause();
    // Out again while ending: the line, unless it is out already, and the end.
    if (!line_written) {
      std::string_view line = error_line;
      (void)!write(STDOUT_FILENO, line.data(), line.size());
      (void)!write(STDOUT_FILENO, "\r\n", 2);
    }
    // No shutdown work can run now: the terminal and the old files as the
    // signals' end leaves them.
    RunEmergencyRestorers();
    _exit(kOutOfMemory);
  }
  this_thread_ending = true;
  std::free(reserve);
  reserve = nullptr;
  OutOfMemory(__builtin_return_address(0));
}

// Memory the run-time library cannot have ends the program the same way,
// from before every other object of the program is made: some take memory.
struct OutOfMemoryCaught {
  OutOfMemoryCaught() {
    reserve = std::malloc(kReserveSize);
    std::set_new_handler(EndForMemory);
  }
};
__attribute__((init_priority(101))) OutOfMemoryCaught out_of_memory_caught;

}  // namespace

void SetHeapAllocator(HeapAllocator allocator) {
  allocate = allocator ? allocator : SystemAllocate;
}

__attribute__((noinline)) void* HeapAllocate(std::size_t size) {
  void* memory = allocate(size);
  if (memory == nullptr) OutOfMemory(__builtin_return_address(0));
  return memory;
}

__attribute__((noinline)) void NoMemoryLeft() {
  EndForMemory();
}

void HeapRelease(void* memory) {
  ::operator delete(memory);
}

}  // namespace platform
