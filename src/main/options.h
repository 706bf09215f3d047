// The command line: additions for today's machines. With none given, every
// platform service keeps its described behaviour.
#pragma once

#include <string>

#include "platform/runtime/settings.h"

struct ParsedOptions {
  enum class Outcome { kRun, kShowText, kUsageError };
  Outcome outcome = Outcome::kRun;
  platform::Settings settings;
  std::string text;  // help or version for kShowText, the one-line error for kUsageError
};

// The platform's choices go into the result's settings; the colony's numbers
// (--carriers, --loads, --rules) straight into its own variables (colony_run.h).
ParsedOptions ParseOptions(int argc, const char* const* argv);
