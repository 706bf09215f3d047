#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "colony/field.h"
#include "main/options.h"
#include "main/run_sequence.h"
#include "platform/runtime/exit.h"
#include "platform/runtime/signals.h"
#include "platform/setup.h"

namespace {

// Help or version text; a closed or full output fails as every other write
// to standard output does.
int ShowText(const std::string& text) {
  std::signal(SIGPIPE, SIG_IGN);
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t written = write(STDOUT_FILENO, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      const std::string line = std::string("colony: cannot write to standard output: ") +
                               std::strerror(written < 0 ? errno : EIO) + "\n";
      (void)!write(STDERR_FILENO, line.data(), line.size());
      return platform::kOutputFailed;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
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
