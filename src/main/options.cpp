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

constexpr const char* kKeys = R"(Keys: any key ends the run. With --interactive they are controls:
  space                     pause / resume
  . or Right                one tick, while paused
  + or Up, - or Down        double / halve the pace, from 1 tick a second to flat out
  s                         write the field as colony-SEED-TICK.png here
  q, Esc, the close button  end the run, with the report
  other keys                nothing
)";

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
  std::optional<std::string> display, seed, ticks, delay, rate, snapshot, record, record_every,
      stats, stats_every, carriers, loads;
  bool interactive = false;
  app.add_option("--display", display, "auto, window, terminal or none (default: auto)")
      ->type_name("KIND");
  app.add_option("--seed", seed, "seed the generator with N (0 to 4294967295), not the clock")
      ->type_name("N");
  app.add_option("--ticks", ticks, "a key becomes waiting during tick N (1 up)")->type_name("N");
  app.add_option("--delay", delay, "each tick's delay in milliseconds (0 to 65535, default 30)")
      ->type_name("MS");
  app.add_option("--rate", rate, "N ticks a second (1 to 100000000) instead of the delay")
      ->type_name("N");
  app.add_flag("-i,--interactive", interactive,
               "the keys below control the run (window and terminal only)");
  app.add_option("--snapshot", snapshot, "write the surface to FILE as a PNG when it closes")
      ->type_name("FILE");
  app.add_option("--record", record, "record the run in FILE as an animated GIF")
      ->type_name("FILE");
  app.add_option("--record-every", record_every,
                 "one recorded frame after every K ticks (1 up, default 1)")
      ->type_name("K");
  app.add_option("--stats", stats, "write heap statistics to FILE as CSV")->type_name("FILE");
  app.add_option("--stats-every", stats_every,
                 "a statistics row every K ticks (1 up, default 1000)")
      ->type_name("K");
  app.add_option("--carriers", carriers, "the number of carriers (1 to 10000, default 10)")
      ->type_name("N");
  app.add_option("--loads", loads, "scatter N + 1 loads (0 to 50000, default 300)")->type_name("N");

  app.footer(kKeys);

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
  if (rate) {
    if (delay) return UsageError("--rate and --delay cannot be given together");
    settings.rate = WholeNumber<std::uint32_t>(*rate, 1, 100'000'000);
    if (!settings.rate) {
      return UsageError("--rate takes a whole number of ticks a second from 1 to 100000000, not '" +
                        *rate + "'");
    }
  }
  if (interactive) {
    if (settings.display == platform::DisplayKind::kNone)
      return UsageError("--interactive needs a window or a terminal, not --display none");
    settings.interactive = true;
  }
  if (snapshot) {
    if (snapshot->empty()) return UsageError("--snapshot takes a file name");
    settings.snapshot_path = *snapshot;
  }
  if (record) {
    if (record->empty()) return UsageError("--record takes a file name");
    settings.record_path = *record;
  }
  if (record_every) {
    const auto every =
        WholeNumber<std::uint64_t>(*record_every, 1, std::numeric_limits<std::uint64_t>::max());
    if (!every)
      return UsageError("--record-every takes a whole number from 1 up, not '" + *record_every +
                        "'");
    if (!record) return UsageError("--record-every needs --record");
    settings.record_every = *every;
  }
  if (stats) {
    if (stats->empty()) return UsageError("--stats takes a file name");
    settings.stats_path = *stats;
  }
  if (stats_every) {
    const auto every =
        WholeNumber<std::uint64_t>(*stats_every, 1, std::numeric_limits<std::uint64_t>::max());
    if (!every) {
      return UsageError("--stats-every takes a whole number of ticks from 1 up, not '" +
                        *stats_every + "'");
    }
    settings.stats_every = *every;
  }
  if (carriers) {
    const auto count = WholeNumber<std::uint16_t>(*carriers, 1, 10000);
    if (!count)
      return UsageError("--carriers takes a whole number from 1 to 10000, not '" + *carriers + "'");
    settings.carriers = *count;
  }
  if (loads) {
    const auto bound = WholeNumber<std::uint16_t>(*loads, 0, 50000);
    if (!bound)
      return UsageError("--loads takes a whole number from 0 to 50000, not '" + *loads + "'");
    settings.loads = *bound;
  }
  return parsed;
}
