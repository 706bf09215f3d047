#include "main/options.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kVersion = "colony 1.0.0";

template <class Number>
std::optional<Number> WholeNumber(const std::string& text, Number low, Number high) {
  Number value{};
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc{} || stop != end || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

std::optional<platform::DisplayKind> DisplayNamed(const std::string& name) {
  if (name == "auto") return platform::DisplayKind::kAuto;
  if (name == "window") return platform::DisplayKind::kWindow;
  if (name == "terminal") return platform::DisplayKind::kTerminal;
  if (name == "none") return platform::DisplayKind::kNone;
  return std::nullopt;
}

// Control characters shown as escapes, so that a message echoing a value
// stays one line and sends nothing to the terminal.
std::string Escaped(const std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (byte < 0x20 || byte == 0x7f) {
      shown += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
    } else {
      shown += c;
    }
  }
  return shown;
}

ParsedOptions UsageError(std::string what) {
  while (!what.empty() && std::isspace(static_cast<unsigned char>(what.back()))) what.pop_back();
  ParsedOptions parsed;
  parsed.outcome = ParsedOptions::Outcome::kUsageError;
  parsed.text = "colony: " + Escaped(what);
  return parsed;
}

// CLI11 lists the arguments it did not expect last first; these keep the
// order given.
std::string NotExpected(const std::vector<std::string>& extras) {
  std::string text = extras.size() > 1 ? "The following arguments were not expected:"
                                       : "The following argument was not expected:";
  for (const std::string& extra : extras) text += " " + extra;
  return text;
}

}  // namespace

ParsedOptions ParseOptions(int argc, const char* const* argv) {
  CLI::App app{"Carriers gather scattered loads into heaps until a key is pressed.", "colony"};
  app.set_version_flag("--version", kVersion);
  app.allow_extras();
  std::optional<std::string> display, seed, ticks, delay, snapshot;
  app.add_option("--display", display, "auto, window, terminal or none (default: auto)")
      ->type_name("KIND");
  app.add_option("--seed", seed, "seed the generator with N (0 to 4294967295), not the clock")
      ->type_name("N");
  app.add_option("--ticks", ticks, "a key becomes waiting during tick N (1 up)")->type_name("N");
  app.add_option("--delay", delay, "each tick's delay in milliseconds (0 to 65535, default 30)")
      ->type_name("MS");
  app.add_option("--snapshot", snapshot, "write the surface to FILE as a PNG when it closes")
      ->type_name("FILE");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    return {ParsedOptions::Outcome::kShowText, {}, app.help()};
  } catch (const CLI::CallForVersion&) {
    return {ParsedOptions::Outcome::kShowText, {}, std::string(kVersion) + "\n"};
  } catch (const CLI::ParseError& error) {
    return UsageError(error.what());
  }
  if (!app.remaining().empty()) return UsageError(NotExpected(app.remaining()));

  ParsedOptions parsed;
  platform::Settings& settings = parsed.settings;
  if (display) {
    const auto kind = DisplayNamed(*display);
    if (!kind)
      return UsageError("--display takes auto, window, terminal or none, not '" + *display + "'");
    settings.display = *kind;
  }
  if (seed) {
    settings.seed = WholeNumber<std::uint32_t>(*seed, 0, std::numeric_limits<std::uint32_t>::max());
    if (!settings.seed) {
      return UsageError("--seed takes a whole number from 0 to 4294967295, not '" + *seed + "'");
    }
  }
  if (ticks) {
    settings.ticks =
        WholeNumber<std::uint64_t>(*ticks, 1, std::numeric_limits<std::uint64_t>::max());
    if (!settings.ticks)
      return UsageError("--ticks takes a whole number from 1 up, not '" + *ticks + "'");
  }
  if (delay) {
    settings.delay_ms = WholeNumber<std::uint16_t>(*delay, 0, 65535);
    if (!settings.delay_ms) {
      return UsageError("--delay takes a whole number of milliseconds from 0 to 65535, not '" +
                        *delay + "'");
    }
  }
  if (snapshot) {
    if (snapshot->empty()) return UsageError("--snapshot takes a file name");
    settings.snapshot_path = *snapshot;
  }
  return parsed;
}
