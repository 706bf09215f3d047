/*
 * Holds the surface and the view that shows it. InitGraph opens a view first and marks the surface
 * open only if that worked; PresentSurface hands the surface to the view, and CloseGraph lets the
 * watchers and the snapshot read it before the view goes. A failed opening is silent, but its
 * reasons gather in refusals until GraphicsNotInitialized prints them.
 */
#include "platform/graph.h"

#include <unistd.h>

#include "platform/console.h"
#include "platform/exit.h"
#include "platform/settings.h"
#include "platform/snapshot.h"
#include "platform/tick_watcher.h"
#include "platform/view.h"

namespace platform {

Surface surface;

namespace {

constexpr std::int16_t kCgaDriver = 1;
constexpr std::int16_t kCgaPalette1Mode = 1;

std::unique_ptr<View> active_view;

// Why each view tried did not open; said once, before the failure line.
std::string refusals;

// Two failed tries leave both reasons in refusals, parted by a semicolon; a view that opens adds
// nothing.
std::unique_ptr<View> Tried(std::unique_ptr<View> (*open)(std::string&)) {
  std::string refusal;
  auto view = open(refusal);
  if (!view) refusals += (refusals.empty() ? "" : "; ") + refusal;
  return view;
}

std::unique_ptr<View> OpenChosenView() {
  switch (CurrentSettings().display) {
    case DisplayKind::kNone:
      return OpenInvisibleView();
    case DisplayKind::kWindow:
      return Tried(OpenWindowView);
    case DisplayKind::kTerminal:
      return Tried(OpenTerminalView);
    case DisplayKind::kAuto:
      break;
  }
  // The window view opens only where there is a graphical display, and the
  // terminal view only where standard input and output are terminals.
  if (auto window = Tried(OpenWindowView)) return window;
  return Tried(OpenTerminalView);
}

}  // namespace

void GraphicsNotInitialized() {
  if (!refusals.empty()) {
    const std::string line = "colony: no surface could be opened: " + refusals + "\n";
    (void)!write(STDERR_FILENO, line.data(), line.size());
    refusals.clear();
  }
  Write("BGI Error: Graphics not initialized (use InitGraph)");
  WriteLn();
  Halt(1);
}

// The view stays owned here, so the pointer is good only until CloseGraph; it is null when no view
// is open.
View* ActiveView() {
  return active_view.get();
}

bool PresentSurface() {
  return active_view && active_view->Present(surface);
}

}  // namespace platform

void InitGraph(std::int16_t& GraphDriver, std::int16_t& GraphMode, const std::string&) {
  using namespace platform;
  // A surface already open, or another driver or mode, leaves everything as it was.
  if (surface.open || GraphDriver != kCgaDriver || GraphMode != kCgaPalette1Mode) return;
  active_view = OpenChosenView();
  if (!active_view) return;
  surface = Surface{};
  surface.open = true;
}

void CloseGraph() {
  using namespace platform;
  if (!surface.open) return;
  WatchersFinish(TicksDone(), surface);
  const std::string& path = CurrentSettings().snapshot_path;
  if (!path.empty()) {
    // A failure is only noted here, with its status, so that the view is still closed.
    std::string error = WriteSnapshot(surface, path);
    if (!error.empty())
      DeferFailure("colony: cannot write snapshot " + path + ": " + error, kSnapshotFailed);
  }
  active_view.reset();
  surface.open = false;
}
