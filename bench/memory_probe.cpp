// What this machine's memory gives one core, on 2 MiB pages as the surface
// has them: the time of one load that waits for the one before (a chase
// through every line of a block in random order), and the bytes a second of
// reading and writing back every line of a block in order, as a step does
// with the rows it walks into.
//   memory_probe  ->  one line a block size
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <vector>

namespace {

constexpr std::size_t kLine = 64;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

unsigned char* Block(std::size_t bytes) {
  const std::size_t size = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  auto* block = static_cast<unsigned char*>(std::aligned_alloc(kHugePage, size));
  madvise(block, size, MADV_HUGEPAGE);
  std::fill(block, block + size, 0);
  return block;
}

// Nanoseconds a load, each line's first word the offset of the next.
double ChaseNanos(unsigned char* block, std::size_t bytes) {
  const std::size_t lines = bytes / kLine;
  std::vector<std::size_t> order(lines);
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin() + 1, order.end(), std::mt19937_64(1));
  for (std::size_t i = 0; i < lines; ++i)
    *reinterpret_cast<std::size_t*>(block + order[i] * kLine) = order[(i + 1) % lines] * kLine;
  constexpr std::size_t kLoads = 20'000'000;
  std::size_t at = 0;
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < kLoads; ++i) at = *reinterpret_cast<std::size_t*>(block + at);
  const double seconds = Seconds(start);
  if (at == 1) std::puts("");  // keeps the chase
  return seconds * 1e9 / kLoads;
}

// Gigabytes a second read, each line also written back.
double ReadWriteGigabytes(unsigned char* block, std::size_t bytes) {
  constexpr int kPasses = 8;
  const auto start = std::chrono::steady_clock::now();
  for (int pass = 0; pass < kPasses; ++pass)
    for (std::size_t at = 0; at < bytes; at += kLine) ++block[at];
  return double(bytes) * kPasses / Seconds(start) / 1e9;
}

}  // namespace

int main() {
  for (const std::size_t megabytes : {1, 2, 4, 8, 16, 32, 64, 256}) {
    const std::size_t bytes = megabytes << 20;
    unsigned char* block = Block(bytes);
    const double nanos = ChaseNanos(block, bytes);
    const double gigabytes = ReadWriteGigabytes(block, bytes);
    std::printf("%4zu MiB: a load %.1f ns, reading and writing back in order %.1f GB/s\n",
                megabytes, nanos, gigabytes);
    std::free(block);
  }
}
