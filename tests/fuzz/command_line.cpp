/*
 * Hands the arguments to ParseOptions in the shape main would get them and aborts when the result
 * breaks a promise, so a fuzzer sees the input as a crash. Each outcome has its own check: an
 * error by its form, a text by its final newline, a run by its ranges.
 */
#include "command_line.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "main/options.h"
#include "platform/graph.h"

namespace {

[[noreturn]] void Fault(const char* what, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", what, text.c_str());
  std::abort();
}

}  // namespace

void CheckCommandLine(const std::vector<std::string>& arguments) {
  std::vector<const char*> argv = {"colony"};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  // A null pointer ends argv but is not counted: one argument makes three entries and a count of
  // 2.
  argv.push_back(nullptr);
  const ParsedOptions parsed = ParseOptions(static_cast<int>(argv.size() - 1), argv.data());
  switch (parsed.outcome) {
    case ParsedOptions::Outcome::kUsageError: {
      const std::string& line = parsed.text;
      constexpr std::string_view kEnd = " (see --help)";
      if (!line.starts_with("colony: ") || !line.ends_with(kEnd))
        Fault("an error not in the program's form", line);
      // Whatever was typed, the line is one line of plain text.
      for (const char c : line) {
        // Without the cast, a signed char would make bytes from 0x80 up negative, and so wrongly
        // below 0x20.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
          Fault("a control in the error", line);
      }
      return;
    }
    case ParsedOptions::Outcome::kShowText:
      if (parsed.text.empty() || parsed.text.back() != '\n') Fault("a text cut short", parsed.text);
      return;
    case ParsedOptions::Outcome::kRun:
      break;
  }
  const platform::Settings& settings = parsed.settings;
  for (const int side : {int{settings.field_width}, int{settings.field_height}}) {
    if (side < platform::kSmallestSurfaceSide || side > platform::kLargestSurfaceSide)
      Fault("a field side out of range", std::to_string(side));
  }
  const ColonyChoices& colony = parsed.colony;
  if (colony.carriers == 0) Fault("no carriers", "0");
  // On a field 320 wide, x may run from 10 to 309.
  if (!colony.start.random && (colony.start.x < 10 || colony.start.x > settings.field_width - 11 ||
                               colony.start.y < 10 || colony.start.y > settings.field_height - 11))
    Fault("a start outside the field's margin",
          std::to_string(colony.start.x) + "," + std::to_string(colony.start.y));
  // An unset tick count passes; only an explicit zero is a fault.
  if (settings.ticks && *settings.ticks == 0) Fault("no ticks", "0");
}
