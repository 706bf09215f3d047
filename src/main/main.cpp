#include <unistd.h>

#include <csignal>
#include <string>

#include "colony/colony_run.h"
#include "colony/field.h"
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
  // The stats file and the figures count the held loads from the carriers.
  platform::Settings settings = options.settings;
  settings.loads_held = LoadsHeld;
  platform::Configure(settings);
  CarrierCount = options.settings.carriers;
  ScatterBound = options.settings.loads;
  Rules = options.settings.rules == platform::RulesKind::kConserving ? LoadRules::kConserving
                                                                     : LoadRules::kFaithful;
  platform::StartUp();
  RunSequence();
}
