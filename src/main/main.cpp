#include <unistd.h>

#include <string>

#include "colony/field.h"
#include "main/options.h"
#include "main/run_sequence.h"
#include "platform/exit.h"
#include "platform/settings.h"
#include "platform/signals.h"

int main(int argc, char** argv) {
  const ParsedOptions options = ParseOptions(argc, argv);
  switch (options.outcome) {
    case ParsedOptions::Outcome::kShowText:
      return write(STDOUT_FILENO, options.text.data(), options.text.size()) ==
                     static_cast<ssize_t>(options.text.size())
                 ? 0
                 : platform::kOutputFailed;
    case ParsedOptions::Outcome::kUsageError: {
      const std::string line = options.text + "\n";
      (void)!write(STDERR_FILENO, line.data(), line.size());
      return platform::kUsageError;
    }
    case ParsedOptions::Outcome::kRun:
      break;
  }
  platform::Configure(options.settings);
  CarrierCount = options.settings.carriers;
  ScatterBound = options.settings.loads;
  platform::StartUp();
  RunSequence();
}
