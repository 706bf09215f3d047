// The command line: additions for today's machines. With none given, every
// platform service keeps its described behaviour.
#pragma once

#include <string>

#include "colony/colony_run.h"
#include "platform/runtime/settings.h"

// The colony's numbers for the run (--carriers, --loads, --rules, --start),
// for main to put into its variables (colony_run.h); none given, the
// program's own.
struct ColonyChoices {
  std::uint16_t carriers = kCarrierCount;
  std::uint32_t scatter_bound = kScatterBound;
  LoadRules rules = LoadRules::kFaithful;
  CarrierStart start;
};

struct ParsedOptions {
  enum class Outcome { kRun, kShowText, kUsageError };
  Outcome outcome = Outcome::kRun;
  platform::Settings settings;
  std::string text;  // help or version for kShowText, the one-line error for kUsageError
  ColonyChoices colony;
};

// What the command line asks for; it changes nothing itself.
ParsedOptions ParseOptions(int argc, const char* const* argv);
