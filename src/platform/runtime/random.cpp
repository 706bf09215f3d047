// The generator is fixed so that a seeded run repeats on every machine and
// standard library: std::mt19937 with Lemire's nearly divisionless bounded draw.
#include <memory>
#include <random>

#include "platform/console.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/seams.h"
#include "platform/runtime/settings.h"

namespace {

std::mt19937 generator;
std::uint64_t draws_made = 0;
std::uint32_t seed_used = 0;
platform::RandomDraw scripted_draw;

// Out of line, so that the common draw needs no stack frame.
[[gnu::noinline]] std::uint16_t ScriptedDraw(std::uint16_t Range) {
  return scripted_draw(Range);
}

// Lemire's rejection step, for a first product m whose low half is below Range.
[[gnu::noinline]] std::uint16_t Redraw(std::uint64_t m, std::uint16_t Range) {
  const std::uint32_t threshold = static_cast<std::uint32_t>(-std::uint32_t{Range}) % Range;
  while (static_cast<std::uint32_t>(m) < threshold) m = std::uint64_t{generator()} * Range;
  return static_cast<std::uint16_t>(m >> 32);
}

}  // namespace

struct platform::GeneratorCopy {
  std::mt19937 generator;
  std::uint64_t draws_made;
};

std::shared_ptr<platform::GeneratorCopy> platform::CopyGenerator() {
  return std::make_shared<GeneratorCopy>(GeneratorCopy{generator, draws_made});
}

void platform::RestoreGenerator(const GeneratorCopy& copy) {
  generator = copy.generator;
  draws_made = copy.draws_made;
}

std::uint64_t platform::DrawsMade() {
  return draws_made;
}

void platform::SetRandomDraw(RandomDraw draw) {
  scripted_draw = std::move(draw);
}

void Randomize() {
  const auto& seed = platform::CurrentSettings().seed;
  seed_used = seed ? *seed : platform::TimeOfDayHundredths();
  generator.seed(seed_used);
}

std::uint32_t platform::SeedUsed() {
  return seed_used;
}

std::uint16_t Random(std::uint16_t Range) {
  ++draws_made;
  if (scripted_draw) [[unlikely]]
    return ScriptedDraw(Range);
  if (Range == 0) return 0;
  const std::uint64_t m = std::uint64_t{generator()} * Range;
  // A low half below Range is rare (at most Range in 2^32): only then can
  // the draw be biased and need redrawing.
  if (static_cast<std::uint32_t>(m) < Range) [[unlikely]]
    return Redraw(m, Range);
  return static_cast<std::uint16_t>(m >> 32);
}
