#include "platform/graph.h"

#include "platform/console.h"
#include "platform/exit.h"
#include "platform/gif_recording.h"
#include "platform/progress_line.h"
#include "platform/settings.h"
#include "platform/snapshot.h"
#include "platform/stats_file.h"
#include "platform/tick_watcher.h"
#include "platform/view.h"

namespace platform {

Surface surface;

namespace {

constexpr std::int16_t kCgaDriver = 1;
constexpr std::int16_t kCgaPalette1Mode = 1;

std::unique_ptr<View> active_view;

std::unique_ptr<View> OpenChosenView() {
  switch (CurrentSettings().display) {
    case DisplayKind::kNone:
      return OpenInvisibleView();
    case DisplayKind::kWindow:
      return OpenWindowView();
    case DisplayKind::kTerminal:
      return OpenTerminalView();
    case DisplayKind::kAuto:
      break;
  }
  // The window view opens only where there is a graphical display, and the
  // terminal view only where standard input and output are terminals.
  if (auto window = OpenWindowView()) return window;
  return OpenTerminalView();
}

}  // namespace

void GraphicsNotInitialized() {
  Write("BGI Error: Graphics not initialized (use InitGraph)");
  WriteLn();
  Halt(1);
}

View* ActiveView() {
  return active_view.get();
}

bool PresentSurface() {
  return active_view && active_view->Present(surface);
}

}  // namespace platform

void InitGraph(std::int16_t& GraphDriver, std::int16_t& GraphMode, const std::string&) {
  using namespace platform;
  if (surface.open || GraphDriver != kCgaDriver || GraphMode != kCgaPalette1Mode) return;
  active_view = OpenChosenView();
  if (!active_view) return;
  surface = Surface{};
  surface.open = true;
  const Settings& settings = CurrentSettings();
  if (!settings.record_path.empty())
    Watch(OpenGifRecording(settings.record_path, settings.record_every,
                           settings.delay_ms.value_or(30) / 1000.0));
  if (!settings.stats_path.empty()) Watch(OpenStatsFile(settings));
  if (auto progress = OpenProgressLine(settings)) Watch(std::move(progress));
}

void CloseGraph() {
  using namespace platform;
  if (!surface.open) return;
  WatchersFinish(TicksDone(), surface);
  const std::string& path = CurrentSettings().snapshot_path;
  if (!path.empty()) {
    std::string error = WriteSnapshot(surface, path);
    if (!error.empty())
      DeferFailure("colony: cannot write snapshot " + path + ": " + error, kSnapshotFailed);
  }
  active_view.reset();
  surface.open = false;
}
