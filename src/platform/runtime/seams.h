// Seams for tests: they replace the generator's draws and the heap's memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace platform {

// While set, Random(N) returns draw(N) instead of drawing from the generator.
using RandomDraw = std::function<std::uint16_t(std::uint16_t)>;
void SetRandomDraw(RandomDraw draw);

// While set, objects get their memory from allocate: nullptr means none is
// left, anything else must come from ::operator new. nullptr restores the heap.
using HeapAllocator = void* (*)(std::size_t);
void SetHeapAllocator(HeapAllocator allocate);

}  // namespace platform
