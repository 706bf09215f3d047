#include "main/options.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "colony/colony_run.h"
#include "main/same_file.h"
#include "main/shown_text.h"
#include "platform/graph.h"
#include "platform/runtime/build_id.h"
#include "platform/tick/pace.h"
#include "platform/watchers/gif_recording.h"

namespace {

using platform::DisplayKind;
using platform::Settings;

// The version is the project's, from CMakeLists.txt; the commit the build's.
constexpr const char* kVersionLine = "colony " COLONY_VERSION;
constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

// The colony's counts (--carriers, --loads) keep the described field's
// limits on every field up to its 64000 pixels and grow in proportion beyond,
// up to what their variables hold: the default's densities fit on the
// largest field (65535 carriers, 52,428,800 loads on 8192 x 8192).
constexpr std::uint64_t kDescribedArea = 320 * 200;

// What --help and --version ask for; they have no field.
enum class Shows { kHelp, kVersion };

// --field's value, WIDTH x HEIGHT, goes into the settings' two sizes.
struct FieldSize {};

// Rows K ticks apart, or N/decade: N a decade of ticks, evenly spaced in log
// time.
struct RowsApart {
  std::uint64_t Settings::*every;
  std::uint16_t Settings::*per_decade;
};
constexpr std::uint64_t kMostPerDecade = 1000;

// Where an option's value goes, a platform setting or one of the colony's
// numbers; its type says what the value may be.
using Field =
    std::variant<Shows, bool Settings::*, DisplayKind Settings::*, std::string Settings::*,
                 std::optional<std::uint16_t> Settings::*, std::optional<std::uint32_t> Settings::*,
                 std::optional<std::uint64_t> Settings::*, std::uint16_t Settings::*,
                 std::uint64_t Settings::*, std::uint16_t ColonyChoices::*,
                 std::uint32_t ColonyChoices::*, LoadRules ColonyChoices::*, FieldSize,
                 CarrierStart ColonyChoices::*, RowsApart>;

struct Option {
  const char* name;
  char short_name;          // 0: none
  const char* value_name;   // in the help; nullptr for a flag
  std::uint64_t low, high;  // a whole number's range (a count's on 320 x 200); kNoLimit: none
  const char* unit;         // "a whole number of <unit>"; nullptr: none said
  const char* needs;        // an option this one is only given with, or nullptr
  const char* help;         // its line in --help, before the range and default
  Field field;
};

// The command line, in the order --help shows it.
constexpr Option kOptions[] = {
    {"help", 'h', nullptr, 0, 0, nullptr, nullptr, "show this help and end", Shows::kHelp},
    {"version", 0, nullptr, 0, 0, nullptr, nullptr, "show the version and end", Shows::kVersion},
    {"display", 0, "KIND", 0, 0, nullptr, nullptr, "the view", &Settings::display},
    {"seed", 0, "N", 0, std::numeric_limits<std::uint32_t>::max(), nullptr, nullptr,
     "the generator's seed, not the clock", &Settings::seed},
    {"ticks", 0, "N", 1, kNoLimit, nullptr, nullptr, "a key becomes waiting during tick N",
     &Settings::ticks},
    {"delay", 0, "MS", 0, platform::kLongestDelayMs, "milliseconds", nullptr, "each tick's delay",
     &Settings::delay_ms},
    {"rate", 0, "N", 1, platform::kMaxRate, "ticks a second", nullptr,
     "N ticks a second, not the delay", &Settings::rate},
    {"interactive", 'i', nullptr, 0, 0, nullptr, nullptr,
     "the keys below control the run (window, terminal)", &Settings::interactive},
    {"snapshot", 0, "FILE", 0, 0, nullptr, nullptr,
     "write the surface to FILE as a PNG when it closes", &Settings::snapshot_path},
    {"record", 0, "FILE", 0, 0, nullptr, nullptr, "record the run in FILE as an animated GIF",
     &Settings::record_path},
    {"record-every", 0, "K", 1, kNoLimit, nullptr, "record",
     "frames K ticks apart; without it, as the run looked, at most 50 a second",
     &Settings::record_every},
    {"record-scale", 0, "N", 1, 8, nullptr, "record",
     "frames N x 320 wide; from 2 up N x 240 tall, 4:3 as in the window (on another field N "
     "times its width, 1.2 N times its height)",
     &Settings::record_scale},
    {"stats", 0, "FILE", 0, 0, nullptr, nullptr, "write heap statistics to FILE as CSV",
     &Settings::stats_path},
    {"stats-every", 0, "K", 1, kNoLimit, "ticks", "stats",
     "rows K ticks apart; N/decade: N rows a decade of ticks, evenly in log time",
     RowsApart{&Settings::stats_every, &Settings::stats_per_decade}},
    {"end-when-frozen", 0, nullptr, 0, 0, nullptr, nullptr,
     "end a run found frozen, as if its ticks were done", &Settings::end_when_frozen},
    // Read before the counts, whose ranges it sets.
    {"field", 0, "WxH", 0, 0, nullptr, nullptr,
     "the field's width and height in pixels, each 24 to 8192 (a byte a pixel: 64 MiB at "
     "8192x8192); past 64000 pixels, every 64000 take 10000 carriers and 50000 loads more, up "
     "to 65535 carriers",
     FieldSize{}},
    {"carriers", 0, "N", 1, 10000, nullptr, nullptr, "the number of carriers",
     &ColonyChoices::carriers},
    {"loads", 0, "N", 0, 50000, nullptr, nullptr, "scatter N + 1 loads",
     &ColonyChoices::scatter_bound},
    {"start", 0, "X,Y", 0, 0, nullptr, nullptr,
     "where the carriers start: a point within the field's 10-pixel margin, or random (each on "
     "a free point, drawn after the loads)",
     &ColonyChoices::start},
    {"rules", 0, "RULES", 0, 0, nullptr, nullptr, "the rules the carriers follow",
     &ColonyChoices::rules},
};
constexpr int kOptionCount = static_cast<int>(std::size(kOptions));

constexpr const char* kKeys = R"(Keys: any key ends the run. With --interactive they are controls:
  space                     pause / resume
  . or Right                one tick, while paused
  + or Up, - or Down        double / halve the pace, up to flat out, down to
                            1 tick a second (or the starting pace, if slower)
  s                         write the field as colony-SEED-TICK.png here
  ? or h                    show these keys over the field, until the next key
  q, Esc, the close button  end the run, with the report
  Ctrl-Z                    suspend, in the terminal view (fg takes it back)
  other keys                nothing
)";

// In the order of DisplayKind and of LoadRules.
constexpr const char* kDisplays[] = {"auto", "window", "terminal", "none"};
constexpr const char* kRules[] = {"faithful", "conserving"};

template <class... Visitors>
struct Overloaded : Visitors... {
  using Visitors::operator()...;
};
template <class... Visitors>
Overloaded(Visitors...) -> Overloaded<Visitors...>;

bool IsFlag(const Option& option) {
  return option.value_name == nullptr;
}

bool Is(const Option& option, Shows shows) {
  const auto* field = std::get_if<Shows>(&option.field);
  return field && *field == shows;
}

bool IsNumber(const Option& option) {
  return std::visit(Overloaded{
                        [](Shows) { return false; },
                        [](bool Settings::*) { return false; },
                        [](DisplayKind Settings::*) { return false; },
                        [](LoadRules ColonyChoices::*) { return false; },
                        [](std::string Settings::*) { return false; },
                        [](FieldSize) { return false; },
                        [](CarrierStart ColonyChoices::*) { return false; },
                        [](auto) { return true; },
                    },
                    option.field);
}

int IndexOf(const char* name) {
  for (int index = 0; index < kOptionCount; ++index) {
    if (std::strcmp(kOptions[index].name, name) == 0) return index;
  }
  return -1;
}

std::string Dashed(const Option& option) {
  return std::string("--") + option.name;
}

std::string Number(std::uint64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  return std::string(digits, end);
}

// The option's largest value on a field of this many pixels: a colony count
// grows with it.
std::uint64_t High(const Option& option, std::uint64_t area) {
  const auto grown = [&](std::uint64_t most) {
    return std::min(most, std::max(option.high, option.high * area / kDescribedArea));
  };
  if (std::holds_alternative<std::uint16_t ColonyChoices::*>(option.field)) return grown(0xFFFF);
  if (std::holds_alternative<std::uint32_t ColonyChoices::*>(option.field))
    return grown(0xFFFF'FFFF);
  return option.high;
}

std::string Range(const Option& option, std::uint64_t area = kDescribedArea) {
  const std::uint64_t high = High(option, area);
  return Number(option.low) + (high == kNoLimit ? " up" : " to " + Number(high));
}

// What the option's value may be, as the messages say it.
std::string Takes(const Option& option, std::uint64_t area = kDescribedArea) {
  return std::visit(
      Overloaded{
          [](Shows) -> std::string { return "yes or no (1 or 0, true or false)"; },
          [](bool Settings::*) -> std::string { return "yes or no (1 or 0, true or false)"; },
          [](DisplayKind Settings::*) -> std::string { return "auto, window, terminal or none"; },
          [](LoadRules ColonyChoices::*) -> std::string { return "faithful or conserving"; },
          [](std::string Settings::*) -> std::string { return "a file name"; },
          [](FieldSize) -> std::string {
            return "a width and a height, as 640x400, each from 24 to 8192";
          },
          [](CarrierStart ColonyChoices::*) -> std::string {
            return "a point, as 60,40, or random";
          },
          [&option, area](auto) -> std::string {
            return std::string("a whole number") +
                   (option.unit ? std::string(" of ") + option.unit : std::string()) + " from " +
                   Range(option, area) +
                   (area != kDescribedArea && High(option, area) != option.high ? " on this field"
                                                                                : "");
          },
      },
      option.field);
}

std::optional<std::uint64_t> WholeNumber(std::string_view text, const Option& option,
                                         std::uint64_t area) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc{} || stop != end || value < option.low ||
      value > High(option, area)) {
    return std::nullopt;
  }
  return value;
}

// Two whole numbers from low to high with one separator between them, as
// "640x400" or "60,40".
std::optional<std::pair<std::uint64_t, std::uint64_t>> NumberPair(std::string_view text,
                                                                  char separator, std::uint64_t low,
                                                                  std::uint64_t high) {
  const std::size_t at = text.find(separator);
  if (at == std::string_view::npos) return std::nullopt;
  std::uint64_t values[2] = {};
  const std::string_view parts[2] = {text.substr(0, at), text.substr(at + 1)};
  for (int i = 0; i < 2; ++i) {
    const char* end = parts[i].data() + parts[i].size();
    const auto [stop, error] = std::from_chars(parts[i].data(), end, values[i]);
    if (parts[i].empty() || error != std::errc{} || stop != end || values[i] < low ||
        values[i] > high)
      return std::nullopt;
  }
  return std::pair{values[0], values[1]};
}

// A flag's value, as --interactive=0 from the page's query string: the
// words and numbers that the parser this one replaced took, read the same
// way (a number by its sign, whatever follows it).
std::optional<bool> FlagValue(std::string text) {
  if (text.empty() || text == "true") return true;
  if (text == "false") return false;
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (text.size() == 1) {
    if (std::strchr("123456789ty+", text[0])) return true;
    if (std::strchr("0fn-", text[0])) return false;
    return std::nullopt;
  }
  if (text == "true" || text == "on" || text == "yes" || text == "enable") return true;
  if (text == "false" || text == "off" || text == "no" || text == "disable") return false;
  std::size_t at = text.find_first_not_of(" \t\n\v\f\r");
  if (at == std::string::npos) return std::nullopt;
  const bool negative = text[at] == '-';
  if (text[at] == '-' || text[at] == '+') ++at;
  const std::size_t digits_end = text.find_first_not_of("0123456789", at);
  const std::string_view digits = std::string_view(text).substr(
      at, digits_end == std::string::npos ? digits_end : digits_end - at);
  if (digits.empty()) return std::nullopt;
  return !negative && digits.find_first_not_of('0') != std::string_view::npos;
}

// Stores the choice text names; false when it names none of words.
template <class Kind, std::size_t N>
bool StoreWord(const char* const (&words)[N], const std::string& text, Kind& choice) {
  for (std::size_t kind = 0; kind < N; ++kind) {
    if (text == words[kind]) {
      choice = static_cast<Kind>(kind);
      return true;
    }
  }
  return false;
}

// The setting or colony number a field names, in parsed.
template <class Parsed, class Value>
auto& Target(Parsed& parsed, Value Settings::*field) {
  return parsed.settings.*field;
}
template <class Parsed, class Value>
auto& Target(Parsed& parsed, Value ColonyChoices::*field) {
  return parsed.colony.*field;
}
template <class Parsed>
auto& Target(Parsed& parsed, RowsApart field) {
  return parsed.settings.*field.every;
}

// Stores the value given for option; false when it is no such value.
bool Store(const Option& option, const std::string& text, ParsedOptions& parsed) {
  Settings& settings = parsed.settings;
  const std::uint64_t area = std::uint64_t{settings.field_width} * settings.field_height;
  return std::visit(
      Overloaded{
          [](Shows) { return true; },
          [&](bool Settings::*field) {
            const auto value = FlagValue(text);
            if (value) settings.*field = *value;
            return value.has_value();
          },
          [&](DisplayKind Settings::*field) { return StoreWord(kDisplays, text, settings.*field); },
          [&](LoadRules ColonyChoices::*field) {
            return StoreWord(kRules, text, parsed.colony.*field);
          },
          [&](std::string Settings::*field) {
            settings.*field = text;
            return !text.empty();
          },
          [&](FieldSize) {
            const auto size = NumberPair(text, 'x', platform::kSmallestSurfaceSide,
                                         platform::kLargestSurfaceSide);
            if (size) {
              settings.field_width = static_cast<std::uint16_t>(size->first);
              settings.field_height = static_cast<std::uint16_t>(size->second);
            }
            return size.has_value();
          },
          [&](CarrierStart ColonyChoices::*field) {
            CarrierStart& start = parsed.colony.*field;
            if (text == "random") {
              start.random = true;
              return true;
            }
            const auto point = NumberPair(text, ',', 0, platform::kLargestSurfaceSide - 1);
            if (point) {
              start.random = false;
              start.x = static_cast<std::int16_t>(point->first);
              start.y = static_cast<std::int16_t>(point->second);
            }
            return point.has_value();
          },
          [&](RowsApart field) {
            constexpr std::string_view kDecade = "/decade";
            if (!text.ends_with(kDecade)) {
              const auto value = WholeNumber(text, option, area);
              if (value) settings.*field.every = *value;
              return value.has_value();
            }
            Option per_decade = option;
            per_decade.high = kMostPerDecade;
            const auto value = WholeNumber(
                std::string_view(text).substr(0, text.size() - kDecade.size()), per_decade, area);
            if (value) settings.*field.per_decade = static_cast<std::uint16_t>(*value);
            return value.has_value();
          },
          [&](auto field) {
            const auto value = WholeNumber(text, option, area);
            if (value) {
              auto& stored = Target(parsed, field);
              using Stored = std::remove_reference_t<decltype(stored)>;
              if constexpr (requires { typename Stored::value_type; }) {
                stored = static_cast<typename Stored::value_type>(*value);
              } else {
                stored = static_cast<Stored>(*value);
              }
            }
            return value.has_value();
          },
      },
      option.field);
}

// What the run has when option is not given, as the help says it: the
// settings' and the colony's own, and for the delay the colony's tick delay,
// which it replaces. A flag, a file or another number that replaces something
// (the clock, the key, the delay) says none.
std::optional<std::string> Default(const Option& option) {
  using Said = std::optional<std::string>;
  const ParsedOptions defaults;
  return std::visit(Overloaded{
                        [](Shows) -> Said { return std::nullopt; },
                        [](bool Settings::*) -> Said { return std::nullopt; },
                        [](std::string Settings::*) -> Said { return std::nullopt; },
                        [&](DisplayKind Settings::*field) -> Said {
                          return kDisplays[static_cast<std::size_t>(defaults.settings.*field)];
                        },
                        [&](LoadRules ColonyChoices::*field) -> Said {
                          return kRules[static_cast<std::size_t>(defaults.colony.*field)];
                        },
                        [&](FieldSize) -> Said {
                          return Number(defaults.settings.field_width) + "x" +
                                 Number(defaults.settings.field_height);
                        },
                        [&](CarrierStart ColonyChoices::*field) -> Said {
                          const CarrierStart& start = defaults.colony.*field;
                          return Number(std::uint64_t(start.x)) + "," +
                                 Number(std::uint64_t(start.y));
                        },
                        []<class Value>(std::optional<Value> Settings::*field) -> Said {
                          if constexpr (std::is_same_v<Value, std::uint16_t>) {
                            if (field == &Settings::delay_ms) return Number(kTickDelayMs);
                          }
                          return std::nullopt;
                        },
                        [&](auto field) -> Said { return Number(Target(defaults, field)); },
                    },
                    option.field);
}

// One line of the help, continued under its text where it passes 79 columns.
std::string Wrapped(std::string line, std::size_t indent) {
  constexpr std::size_t kWidth = 79;
  std::string text;
  while (line.size() > kWidth) {
    const std::size_t space = line.rfind(' ', kWidth);
    if (space == std::string::npos || space <= indent) break;
    text += line.substr(0, space) + "\n";
    line = std::string(indent, ' ') + line.substr(space + 1);
  }
  return text + line + "\n";
}

std::string Help() {
  std::string text =
      "Usage: colony [OPTION]...\n"
      "Carriers gather scattered loads into heaps until a key is pressed.\n"
      "\n"
      "Options (a value follows its option, as --seed 5 or --seed=5; a flag may be\n"
      "turned off, as --interactive=no; any option may be shortened to a beginning\n"
      "that is no other option's, as --car for --carriers):\n";
  constexpr std::size_t kColumn = 22;
  for (const Option& option : kOptions) {
    std::string name = "  ";
    if (option.short_name) name += {'-', option.short_name, ',', ' '};
    name += Dashed(option);
    if (option.value_name) name += std::string(" ") + option.value_name;
    name.resize(std::max(name.size() + 2, kColumn), ' ');
    std::string line = option.help;
    const bool numbered = IsNumber(option);
    const std::optional<std::string> fallback = Default(option);
    if (std::holds_alternative<DisplayKind Settings::*>(option.field) ||
        std::holds_alternative<LoadRules ColonyChoices::*>(option.field)) {
      line += std::string(": ") + Takes(option);
    }
    if (numbered || fallback) {
      line += " (";
      if (numbered) line += Range(option);
      if (numbered && fallback) line += ", ";
      if (fallback) line += "default " + *fallback;
      if (option.needs) line += std::string(", with --") + option.needs;
      line += ")";
    }
    text += Wrapped(name + line, kColumn);
  }
  return text + "\n" + kKeys;
}

std::string SizeText(std::uint64_t width, std::uint64_t height) {
  return Number(width) + "x" + Number(height);
}

// What the field's size asks of the other options: the start within its
// margin, and frames it can hold. Empty when all is well.
std::string OnTheField(const Settings& settings, const CarrierStart& start, bool start_given) {
  const std::uint64_t width = settings.field_width, height = settings.field_height;
  const std::string field = "the " + SizeText(width, height) + " field";
  // The 10-pixel margin, as the colony sets the bounds.
  if (!start.random && (start.x < 10 || start.x > static_cast<int>(width) - 11 || start.y < 10 ||
                        start.y > static_cast<int>(height) - 11)) {
    return (start_given ? "--start " : "the carriers' start ") + Number(std::uint64_t(start.x)) +
           "," + Number(std::uint64_t(start.y)) + " lies outside " + field + "'s bounds (10 to " +
           Number(width - 11) + ", 10 to " + Number(height - 11) + ")" +
           (start_given ? "" : "; give --start");
  }
  // A GIF's sides are 16 bits.
  if (!settings.record_path.empty()) {
    const std::uint64_t scale = settings.record_scale;
    const std::uint64_t frame_height =
        scale == 1 ? height
                   : static_cast<std::uint64_t>(platform::FrameHeight(int(scale), int(height)));
    if (width * scale > 65535 || frame_height > 65535)
      return "--record-scale " + Number(scale) + " makes frames of " +
             SizeText(width * scale, frame_height) + " on " + field +
             ", more than a GIF holds (65535 a side)";
  }
  return {};
}

ParsedOptions Shown(std::string text) {
  ParsedOptions parsed;
  parsed.outcome = ParsedOptions::Outcome::kShowText;
  parsed.text = std::move(text);
  return parsed;
}

ParsedOptions UsageError(const std::string& sentence) {
  ParsedOptions parsed;
  parsed.outcome = ParsedOptions::Outcome::kUsageError;
  parsed.text = "colony: " + sentence + " (see --help)";
  return parsed;
}

std::string Quoted(std::string_view text) {
  return "'" + ShownText(text) + "'";
}

// "'a'", "'a' and 'b'", "'a', 'b' and 'c'".
std::string Listed(const std::vector<std::string>& items, const char* last_joint) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? last_joint : ", ";
    text += items[i];
  }
  return text;
}

// The options that name could stand for, when it stands for more than one.
std::vector<std::string> Ambiguous(std::string_view name) {
  std::vector<std::string> candidates;
  for (const Option& option : kOptions) {
    if (name == option.name) return {};
    if (std::string_view(option.name).starts_with(name)) candidates.push_back(Dashed(option));
  }
  if (candidates.size() < 2) return {};
  return candidates;
}

// The edits (a letter added, dropped, changed, or two swapped) that turn a
// into b.
std::size_t Edits(std::string_view a, std::string_view b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t changed = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + changed});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// The option a misspelt long name most likely meant: the nearest within two
// edits, and nearer than a whole new word.
std::optional<std::string> Nearest(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const Option* nearest = nullptr;
  std::size_t fewest = std::min<std::size_t>(3, (lower.size() + 1) / 2 + 1);
  for (const Option& option : kOptions) {
    const std::size_t edits = Edits(lower, option.name);
    if (edits < fewest) fewest = edits, nearest = &option;
  }
  if (!nearest) return std::nullopt;
  return Dashed(*nearest);
}

// The option an unknown letter most likely meant: the first, in the help's
// order, whose name begins with it (-s for --seed).
std::optional<std::string> Initial(int letter) {
  for (const Option& option : kOptions) {
    if (option.name[0] == letter) return Dashed(option);
  }
  return std::nullopt;
}

// What the command line gave, before the values are read.
struct Given {
  std::optional<std::string> values[kOptionCount];
  std::vector<std::string> unexpected;   // arguments that are no option, as given
  std::optional<std::string> meant;      // the option the first unknown one likely meant
  std::optional<std::string> ambiguous;  // the first abbreviation of more than one option
  std::optional<std::string> error;      // the first argument that cannot be read
};

// The getopt library's own variables, put back as they were when the scan
// is over: parsing changes nothing of the program's.
class KeptGetoptState {
 public:
  KeptGetoptState() : arg_(optarg), ind_(optind), err_(opterr), opt_(optopt) {}
  ~KeptGetoptState() {
    optarg = arg_;
    optind = ind_;
    opterr = err_;
    optopt = opt_;
  }
  KeptGetoptState(const KeptGetoptState&) = delete;
  KeptGetoptState& operator=(const KeptGetoptState&) = delete;

 private:
  char* arg_;
  int ind_, err_, opt_;
};

Given Scan(int argc, const char* const* argv) {
  const KeptGetoptState kept;
  std::vector<option> longs;
  // "-": arguments that are no option are handed over in their place; ":":
  // a missing value is told apart, and the library says nothing itself.
  std::string shorts = "-:";
  for (int index = 0; index < kOptionCount; ++index) {
    const Option& entry = kOptions[index];
    // A flag takes an optional value only in the long form, as --interactive=0.
    longs.push_back(
        {entry.name, IsFlag(entry) ? optional_argument : required_argument, nullptr, 256 + index});
    if (entry.short_name) shorts += entry.short_name;
  }
  longs.push_back({});

  Given given;
  auto* arguments = const_cast<char* const*>(argv);
  opterr = 0;
  optind = 0;  // starts the library's scan afresh
  for (;;) {
    const int before = optind == 0 ? 1 : optind;
    const int found = getopt_long(argc, arguments, shorts.c_str(), longs.data(), nullptr);
    if (found == -1) {
      if (before >= argc) break;
      // Some libraries stop at a lone "-" instead of handing it over.
      if (std::strcmp(argv[before], "-") == 0 && optind == before) {
        given.unexpected.push_back(Quoted("-"));
        optind = before + 1;
        continue;
      }
      if (std::strcmp(argv[before], "--") == 0) given.unexpected.push_back(Quoted("--"));
      for (int rest = optind; rest < argc; ++rest) given.unexpected.push_back(Quoted(argv[rest]));
      break;
    }
    if (found == 1) {
      given.unexpected.push_back(Quoted(optarg));
      continue;
    }
    if (found == '?' && optopt != 0) {
      if (!given.meant) given.meant = Initial(optopt);
      given.unexpected.push_back(Quoted(std::string{'-', static_cast<char>(optopt)}));
      continue;
    }
    if (found == '?') {
      const std::string_view argument = argv[optind - 1];
      const std::string_view name = argument.substr(2, argument.find('=') - 2);
      const std::vector<std::string> candidates = Ambiguous(name);
      if (!candidates.empty() && !given.ambiguous) {
        given.ambiguous = "--" + ShownText(name) + " could be " + Listed(candidates, " or ");
      }
      if (!given.meant) given.meant = Nearest(name);
      given.unexpected.push_back(Quoted(argument));
      continue;
    }
    // A long option is told by its number, a short one by its letter.
    int index = found == ':' ? optopt - 256 : found - 256;
    for (int i = 0; i < kOptionCount; ++i) {
      if (found < 256 && kOptions[i].short_name == found) index = i;
    }
    if (index < 0 || index >= kOptionCount) continue;
    const Option& entry = kOptions[index];
    if (given.error) continue;
    // "--seed=" gives no value; "--seed ''" gives an empty one, refused later.
    const bool missing =
        found == ':' || (!IsFlag(entry) && *optarg == '\0' && optarg != argv[optind - 1]);
    if (missing) {
      given.error = Dashed(entry) + " takes " + Takes(entry);
    } else if (!IsFlag(entry) && given.values[index]) {
      given.error = Dashed(entry) + " is given more than once";
    } else if (IsFlag(entry) && optarg && !Is(entry, Shows::kHelp) && !FlagValue(optarg)) {
      given.error = Dashed(entry) + " takes " + Takes(entry) + ", not " + Quoted(optarg);
    }
    given.values[index] = optarg ? optarg : "";
  }
  return given;
}

}  // namespace

ParsedOptions ParseOptions(int argc, const char* const* argv) {
  const Given given = Scan(argc, argv);
  if (given.error) return UsageError(*given.error);
  // The version before the help, and both before what else is wrong.
  const auto& version = given.values[IndexOf("version")];
  if (version && FlagValue(*version).value_or(false)) {
    return Shown(std::string(kVersionLine) + "\nsource commit " + platform::kSourceCommit + "\n");
  }
  if (given.values[IndexOf("help")]) return Shown(Help());
  if (given.ambiguous) return UsageError(*given.ambiguous);
  if (!given.unexpected.empty()) {
    return UsageError(Listed(given.unexpected, " and ") +
                      (given.unexpected.size() > 1 ? " were" : " was") + " not expected" +
                      (given.meant ? "; did you mean " + *given.meant + "?" : ""));
  }

  ParsedOptions parsed;
  const Settings& settings = parsed.settings;
  for (int index = 0; index < kOptionCount; ++index) {
    const Option& entry = kOptions[index];
    if (!given.values[index]) continue;
    if (!Store(entry, *given.values[index], parsed)) {
      const std::string& value = *given.values[index];
      if (std::holds_alternative<RowsApart>(entry.field) && value.ends_with("/decade")) {
        return UsageError(Dashed(entry) + " takes N/decade with N from 1 to " +
                          Number(kMostPerDecade) + ", not " + Quoted(value));
      }
      const std::uint64_t area = std::uint64_t{settings.field_width} * settings.field_height;
      return UsageError(Dashed(entry) + " takes " + Takes(entry, area) +
                        (value.empty() ? "" : ", not " + Quoted(value)));
    }
  }

  const auto given_named = [&](const char* name) {
    return given.values[IndexOf(name)].has_value();
  };
  for (const Option& entry : kOptions) {
    if (entry.needs && given_named(entry.name) && !given_named(entry.needs)) {
      return UsageError(Dashed(entry) + " needs --" + entry.needs);
    }
  }
  if (given_named("rate") && given_named("delay")) {
    return UsageError("--rate and --delay cannot be given together");
  }
  if (const std::string error = OnTheField(settings, parsed.colony.start, given_named("start"));
      !error.empty()) {
    return UsageError(error);
  }
  if (settings.interactive && settings.display == DisplayKind::kNone) {
    return UsageError("--interactive needs a window or a terminal, not --display none");
  }

  // Two outputs into one file would leave only one of them.
  for (int i = 0; i < kOptionCount; ++i) {
    const auto* first = std::get_if<std::string Settings::*>(&kOptions[i].field);
    if (!first || (settings.**first).empty()) continue;
    for (int j = i + 1; j < kOptionCount; ++j) {
      const auto* second = std::get_if<std::string Settings::*>(&kOptions[j].field);
      if (!second || (settings.**second).empty()) continue;
      if (NameTheSameFile(settings.**first, settings.**second)) {
        return UsageError(Dashed(kOptions[i]) + " and " + Dashed(kOptions[j]) +
                          " name the same file, " + Quoted(settings.**second));
      }
    }
  }
  return parsed;
}
