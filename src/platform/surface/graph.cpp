#include "platform/graph.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/console.h"
#include "platform/runtime/exit.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/shown_text.h"
#include "platform/runtime/write_all.h"
#include "platform/surface/surface_hooks.h"

namespace platform {

Surface shared_surface;

namespace {

constexpr std::int16_t kCgaDriver = 1;
constexpr std::int16_t kCgaPalette1Mode = 1;

SurfaceHooks hooks;

// A large field in 2 MiB pages where the system has them: a carrier's step
// down a row is a step of a whole row's bytes, and with 4 KiB pages on a
// 4096-pixel-wide field every row would be a page of its own and nearly
// every step a miss in the address cache.
constexpr std::size_t kLargePage = std::size_t{2} << 20;

void FreeSmall(ColorIndex* pixels) {
  delete[] pixels;
}
void FreeLarge(ColorIndex* pixels) {
  std::free(pixels);
}

ColorIndex* NewLarge(std::size_t area) {
  const std::size_t size = (area + kLargePage - 1) / kLargePage * kLargePage;
  void* memory = std::aligned_alloc(kLargePage, size);
  if (memory == nullptr) return nullptr;
#ifdef MADV_HUGEPAGE
  madvise(memory, size, MADV_HUGEPAGE);
#endif
  std::memset(memory, 0, area);
  return static_cast<ColorIndex*>(memory);
}

}  // namespace

Surface::Surface(std::uint16_t surface_width, std::uint16_t surface_height)
    : width(surface_width), height(surface_height), owned_(nullptr, FreeSmall) {
  const std::size_t area = Area();
  if (area >= kLargePage) {
    owned_ = {NewLarge(area), FreeLarge};
  } else {
    owned_ = {new (std::nothrow) ColorIndex[area](), FreeSmall};
  }
  pixels = owned_.get();
}

void SetSurfaceHooks(const SurfaceHooks& new_hooks) {
  hooks = new_hooks;
}

void GraphicsNotInitialized() {
  const std::string refusals = hooks.take_refusals ? hooks.take_refusals() : std::string();
  if (!refusals.empty()) {
    // They name what the environment said (TERM, DISPLAY), shown safely.
    WriteAll(STDERR_FILENO, "colony: no surface could be opened: " + ShownText(refusals) + "\n");
  }
  Write("BGI Error: Graphics not initialized (use InitGraph)");
  WriteLn();
  Halt(kNoGraphics);
}

}  // namespace platform

void InitGraph(std::int16_t& GraphDriver, std::int16_t& GraphMode, const std::string&) {
  using namespace platform;
  if (shared_surface.open || GraphDriver != kCgaDriver || GraphMode != kCgaPalette1Mode) return;
  if (hooks.open == nullptr) return;
  // Sized before the view opens, which fits its picture to it.
  const Settings& settings = CurrentSettings();
  shared_surface = Surface(settings.field_width, settings.field_height);
  // Too little memory for the field fails as the library did.
  if (shared_surface.pixels == nullptr || !hooks.open()) return;
  shared_surface.open = true;
  shared_surface.reach_width = shared_surface.width;
  shared_surface.reach_height = shared_surface.height;
}

void CloseGraph() {
  using namespace platform;
  if (!shared_surface.open) return;
  if (hooks.close) hooks.close();
  shared_surface.open = false;
  shared_surface.reach_width = shared_surface.reach_height = 0;
}
