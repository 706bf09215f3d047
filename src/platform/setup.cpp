#include "platform/setup.h"

#include <unistd.h>

#include <string>
#include <utility>

#include "platform/console.h"
#include "platform/files/atomic_file.h"
#include "platform/files/snapshot.h"
#include "platform/graph.h"
#include "platform/runtime/exit.h"
#include "platform/runtime/shown_text.h"
#include "platform/surface/surface_hooks.h"
#include "platform/tick/tick_path.h"
#include "platform/views/open_view.h"
#include "platform/watchers/gif_recording.h"
#include "platform/watchers/progress_line.h"
#include "platform/watchers/stats_file.h"
#include "platform/watchers/tick_watcher.h"

namespace platform {
namespace {

// An output that cannot be opened is said before the run, which would
// otherwise be lost at its end; what fails only then (a full disk) is said
// then.
void CheckOutputs(const Settings& settings) {
  const struct {
    const char* what;
    const std::string& path;
  } outputs[] = {{"snapshot", settings.snapshot_path},
                 {"stats", settings.stats_path},
                 {"recording", settings.record_path}};
  for (const auto& output : outputs) {
    if (output.path.empty()) continue;
    const std::string error = AtomicFile::Refusal(output.path);
    if (error.empty()) continue;
    DeferFailure("colony: cannot write " + std::string(output.what) + " " + ShownText(output.path) +
                     ": " + error,
                 kFileNotWritten);
    Halt(kFileNotWritten);
  }
}

// However the program ends, what the watchers saw is written out.
void FinishWatchers() {
  WatchersFinish(TicksDone(), shared_surface);
}

// The view the settings chose, and the watchers they asked for.
bool OpenSurface() {
  CheckOutputs(CurrentSettings());
  if (!OpenView()) {
    // The terminal asked for, with standard output going elsewhere (a file):
    // the failure is said alone, and the file gets no line of it.
    if (CurrentSettings().display == DisplayKind::kTerminal && !isatty(STDOUT_FILENO)) {
      DeferFailure("colony: no surface could be opened: " + ShownText(TakeRefusals()), kNoGraphics);
      Halt(kNoGraphics);
    }
    return false;
  }
  AtExit(FinishWatchers, kAtHalt);
  const Settings& settings = CurrentSettings();
  if (!settings.record_path.empty() && settings.record_every)
    Watch(OpenGifRecording(settings.record_path, *settings.record_every, StartingTickSeconds(),
                           settings.record_scale));
  else if (!settings.record_path.empty())
    Watch(
        OpenPacedGifRecording(settings.record_path, StartingTickSeconds(), settings.record_scale));
  if (!settings.stats_path.empty()) Watch(OpenStatsFile(settings));
  if (auto progress = OpenProgressLine(settings)) Watch(std::move(progress));
  return true;
}

void CloseSurface() {
  WatchersFinish(TicksDone(), shared_surface);
  const std::string& path = CurrentSettings().snapshot_path;
  if (!path.empty()) {
    const std::string error = WriteSnapshot(shared_surface, path);
    if (!error.empty())
      DeferFailure("colony: cannot write snapshot " + ShownText(path) + ": " + error,
                   kFileNotWritten);
  }
  CloseView();
}

void DropTypedKeys() {
  CurrentKeyboard().DiscardKeys();
}

}  // namespace

void Configure(const Settings& settings) {
  current_settings = settings;
  SetSurfaceHooks({OpenSurface, CloseSurface, TakeRefusals});
  AtExit(DropTypedKeys, kOnBreak);
}

}  // namespace platform
