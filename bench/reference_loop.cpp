// The colony's rules on a flat array with nothing around them: no surface
// checks, no views, no keyboard. The yardstick for the program's own speed.
//   reference_loop TICKS SEED [CARRIERS]  ->  prints the census
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 320, kHeight = 200;
// Both bounds are inclusive: x runs 10 to 309, y 10 to 189. The margin takes up a put-down at the
// edge, which can carry an agent from 309 to 311.
constexpr int kLeft = 10, kTop = 10, kRight = kWidth - 1 - 10, kBottom = kHeight - 1 - 10;

std::uint8_t field[kHeight][kWidth];
std::mt19937 generator;

// Uniform in 0 to range - 1, from the high word of a 32 x 32-bit product. Low words under 2^32 mod
// range are redrawn to remove bias: for range 3 that is just 0. A zero range uses up no draw.
std::uint16_t Draw(std::uint16_t range) {
  if (range == 0) return 0;
  std::uint64_t m = std::uint64_t{generator()} * range;
  auto low = static_cast<std::uint32_t>(m);
  if (low < range) {
    const std::uint32_t threshold = static_cast<std::uint32_t>(-std::uint32_t{range}) % range;
    while (low < threshold) {
      m = std::uint64_t{generator()} * range;
      low = static_cast<std::uint32_t>(m);
    }
  }
  return static_cast<std::uint16_t>(m >> 32);
}

struct Agent {
  std::uint8_t color = 2;
  std::int16_t dx = 1, dy = 1, x = 100, y = 100;
  std::uint8_t run = 5, steps = 0;
  bool loaded = false;

  void Step() {
    // Counted before the test, so a run of 5 gives four steps and renews on the fifth; a drawn 0
    // or 1 renews at the next step.
    if (++steps >= run) {
      do {
        dx = static_cast<std::int16_t>(Draw(3) - 1);
        dy = static_cast<std::int16_t>(Draw(3) - 1);
      } while (dx == 0 && dy == 0);
      run = static_cast<std::uint8_t>(Draw(100));
      steps = 0;
    }
    int nx = x + dx;
    if (nx < kLeft || nx > kRight) dx = static_cast<std::int16_t>(-dx), nx = x + dx;
    int ny = y + dy;
    if (ny < kTop || ny > kBottom) dy = static_cast<std::int16_t>(-dy), ny = y + dy;
    if (field[ny][nx] == 1) {
      if (!loaded) {
        loaded = true;
        color = 3;
      } else {
        loaded = false;
        color = 2;
        // Loaded at x = 50 with dx = 1 and a load at 51: the load goes to 50, 49 is cleared and
        // the agent lands on 48, whatever lay there.
        field[y][x] = 1;
        dx = static_cast<std::int16_t>(-dx);
        dy = static_cast<std::int16_t>(-dy);
        x = static_cast<std::int16_t>(x + dx);
        y = static_cast<std::int16_t>(y + dy);
        nx = x + dx;
        ny = y + dy;
        run = 5;
        steps = 0;
      }
    }
    field[y][x] = 0;
    field[ny][nx] = color;
    x = static_cast<std::int16_t>(nx);
    y = static_cast<std::int16_t>(ny);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const unsigned long long ticks = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 2'000'000;
  generator.seed(argc > 2 ? static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 1);
  // 301 throws, but repeats share a pixel; columns reach 308 and rows 188.
  for (int i = 0; i <= 300; ++i) {
    const int x = kLeft + Draw(kRight - kLeft);
    const int y = kTop + Draw(kBottom - kTop);
    field[y][x] = 1;
  }
  std::vector<Agent> agents(argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 10);
  field[100][100] = 2;
  for (unsigned long long t = 0; t < ticks; ++t) {
    for (Agent& agent : agents) agent.Step();
  }
  unsigned census = 0;
  // A carried load counts through its agent's colour, 3.
  for (const auto& row : field)
    for (std::uint8_t pixel : row) census += (pixel == 1) + (pixel == 3);
  std::printf("pocet nakladu: %u<\r\n", census);
}
