#include "platform/graph.h"

#include <unistd.h>

#include "platform/console.h"
#include "platform/files/snapshot.h"
#include "platform/runtime/exit.h"
#include "platform/runtime/settings.h"
#include "platform/tick/tick_path.h"
#include "platform/views/open_view.h"
#include "platform/watchers/gif_recording.h"
#include "platform/watchers/progress_line.h"
#include "platform/watchers/stats_file.h"
#include "platform/watchers/tick_watcher.h"

namespace platform {

Surface surface;

namespace {

constexpr std::int16_t kCgaDriver = 1;
constexpr std::int16_t kCgaPalette1Mode = 1;

}  // namespace

void GraphicsNotInitialized() {
  if (const std::string refusals = TakeRefusals(); !refusals.empty()) {
    const std::string line = "colony: no surface could be opened: " + refusals + "\n";
    (void)!write(STDERR_FILENO, line.data(), line.size());
  }
  Write("BGI Error: Graphics not initialized (use InitGraph)");
  WriteLn();
  Halt(1);
}

}  // namespace platform

void InitGraph(std::int16_t& GraphDriver, std::int16_t& GraphMode, const std::string&) {
  using namespace platform;
  if (surface.open || GraphDriver != kCgaDriver || GraphMode != kCgaPalette1Mode) return;
  if (!OpenView()) return;
  surface = Surface{};
  surface.open = true;
  const Settings& settings = CurrentSettings();
  if (!settings.record_path.empty())
    Watch(OpenGifRecording(settings.record_path, settings.record_every, StartingTickSeconds()));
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
  CloseView();
  surface.open = false;
}
