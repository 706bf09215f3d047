#include "platform/graph.h"

#include <unistd.h>

#include "platform/console.h"
#include "platform/runtime/exit.h"
#include "platform/runtime/shown_text.h"
#include "platform/runtime/write_all.h"
#include "platform/surface/surface_hooks.h"

namespace platform {

Surface shared_surface;

namespace {

constexpr std::int16_t kCgaDriver = 1;
constexpr std::int16_t kCgaPalette1Mode = 1;

SurfaceHooks hooks;

}  // namespace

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
  if (hooks.open == nullptr || !hooks.open()) return;
  shared_surface = Surface{};
  shared_surface.open = true;
}

void CloseGraph() {
  using namespace platform;
  if (!shared_surface.open) return;
  if (hooks.close) hooks.close();
  shared_surface.open = false;
}
