#include <unistd.h>

#include <csignal>
#include <string>

#include "colony/colony_run.h"
#include "main/frozen_look.h"
#include "main/options.h"
#include "main/run_sequence.h"
#include "platform/runtime/exit.h"
#include "platform/runtime/signals.h"
#include "platform/runtime/write_all.h"
#include "platform/setup.h"

namespace {

// Help or version text; a closed or full output fails as every other write
// to standard output does.
int ShowText(const std::string& text) {
  std::signal(SIGPIPE, SIG_IGN);
  if (const int error = platform::WriteAll(STDOUT_FILENO, text)) {
    platform::WriteAll(STDERR_FILENO, platform::StandardOutputFailure(error) + "\n");
    return platform::kOutputFailed;
  }
  return 0;
}

// What the stats file, the census and the figures report of the colony,
// read from its own variables as they are asked for.
platform::ColonyFacts ColonyFacts() {
  return {.carriers = CarrierCount,
          .scatter_bound = ScatterBound,
          .conserving = Rules == LoadRules::kConserving,
          .loads_held = LoadsHeld(),
          .tick_delay_ms = kTickDelayMs,
          .frozen_since = FrozenSince() ? std::optional(FrozenSince()->since) : std::nullopt};
}

}  // namespace

int main(int argc, char** argv) {
  const ParsedOptions options = ParseOptions(argc, argv);
  switch (options.outcome) {
    case ParsedOptions::Outcome::kShowText:
      return ShowText(options.text);
    case ParsedOptions::Outcome::kUsageError: {
      platform::WriteAll(STDERR_FILENO, options.text + "\n");
      return platform::kUsageError;
    }
    case ParsedOptions::Outcome::kRun:
      break;
  }
  platform::Settings settings = options.settings;
  settings.colony = ColonyFacts;
  platform::Configure(settings);
  WatchForFreeze(settings);
  platform::StartUp();
  RunSequence();
}
