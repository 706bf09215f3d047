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

// The colony's numbers as asked, into its own variables, which it tells the
// platform itself.
void ApplyToColony(const ColonyChoices& colony) {
  CarrierCount = colony.carriers;
  ScatterBound = colony.scatter_bound;
  Rules = colony.rules;
  Start = colony.start;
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
  ApplyToColony(options.colony);
  TellThePlatform();
  platform::Configure(options.settings);
  WatchForFreeze(options.settings);
  platform::StartUp();
  RunSequence();
}
