#include "main/options.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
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

constexpr const char* kYesOrNo = "yes or no (1 or 0, true or false)";

std::string Number(std::uint64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  return std::string(digits, end);
}

std::string SizeText(std::uint64_t width, std::uint64_t height) {
  return Number(width) + "x" + Number(height);
}

// A whole number from low to high, all of text.
std::optional<std::uint64_t> WholeNumber(std::string_view text, std::uint64_t low,
                                         std::uint64_t high) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc{} || stop != end || value < low || value > high) {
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
  const auto first = WholeNumber(text.substr(0, at), low, high);
  const auto second = WholeNumber(text.substr(at + 1), low, high);
  if (!first || !second) return std::nullopt;
  return std::pair{*first, *second};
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

// The setting or colony number a field names, in parsed.
template <class Parsed, class Value>
auto& Target(Parsed& parsed, Value Settings::*field) {
  return parsed.settings.*field;
}
template <class Parsed, class Value>
auto& Target(Parsed& parsed, Value ColonyChoices::*field) {
  return parsed.colony.*field;
}

using Said = std::optional<std::string>;

// What an optional setting holds when it holds something.
template <class Value>
struct Plain {
  using type = Value;
};
template <class Value>
struct Plain<std::optional<Value>> {
  using type = Value;
};

// The kinds of option, each handled in one place: where its value goes and
// how it is read. Each has
//   Store(text, parsed, area): false when text is no such value (area: the
//     field's pixels as --field left them, which the colony's counts grow
//     with);
//   Takes(area): what the value may be, as the messages say it;
// and, where it has them, what its line in --help says:
//   Default(): the run's value when the option is not given; none for one
//     that replaces something (the clock, the key, the delay);
//   Range(): a number's;
//   Words(): the words it takes, said after its text.

// --help and --version: shown, not run.
enum class Shows { kHelp, kVersion };
struct Showing {
  Shows shows;
  bool Store(const std::string&, ParsedOptions&, std::uint64_t) const { return true; }
  std::string Takes(std::uint64_t) const { return kYesOrNo; }
};

// A flag: on, or as its value says.
struct Flag {
  bool Settings::*field;
  bool Store(const std::string& text, ParsedOptions& parsed, std::uint64_t) const {
    const auto value = FlagValue(text);
    if (value) parsed.settings.*field = *value;
    return value.has_value();
  }
  std::string Takes(std::uint64_t) const { return kYesOrNo; }
};

// One of a few words, named in the order of Kind.
template <class Owner, class Kind>
struct Word {
  Kind Owner::*field;
  std::span<const char* const> words;
  bool Store(const std::string& text, ParsedOptions& parsed, std::uint64_t) const {
    for (std::size_t kind = 0; kind < words.size(); ++kind) {
      if (text == words[kind]) {
        Target(parsed, field) = static_cast<Kind>(kind);
        return true;
      }
    }
    return false;
  }
  std::string Takes(std::uint64_t) const { return Words(); }
  std::string Words() const {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (i > 0) text += i + 1 == words.size() ? " or " : ", ";
      text += words[i];
    }
    return text;
  }
  Said Default() const {
    const ParsedOptions defaults;
    return words[static_cast<std::size_t>(Target(defaults, field))];
  }
};

// Spelt out for the web build's compiler, which deduces no aggregate's
// arguments.
template <class Owner, class Kind, class Words>
Word(Kind Owner::*, const Words&) -> Word<Owner, Kind>;

// In the order of DisplayKind and of LoadRules.
constexpr const char* kDisplays[] = {"auto", "window", "terminal", "none"};
constexpr const char* kRules[] = {"faithful", "conserving"};

// A file to write; an empty name is none.
struct FileName {
  std::string Settings::*field;
  bool Store(const std::string& text, ParsedOptions& parsed, std::uint64_t) const {
    parsed.settings.*field = text;
    return !text.empty();
  }
  std::string Takes(std::uint64_t) const { return "a file name"; }
};

// A whole number from low to high, into a setting or one of the colony's
// numbers, whose ranges grow with the field. An optional setting is set only
// when given.
template <class Owner, class Value>
struct Whole {
  Value Owner::*field;
  std::uint64_t low, high;     // high kNoLimit: none
  const char* unit = nullptr;  // "a whole number of <unit>"; nullptr: none said
  // An optional setting's default in the help: what the colony has in its
  // place (the delay's); none, it replaces something.
  std::optional<std::uint64_t> in_place_of = std::nullopt;

  static constexpr bool kOptional = requires { typename Value::value_type; };
  using Stored = typename Plain<Value>::type;

  // The largest value on a field of this many pixels.
  std::uint64_t High(std::uint64_t area) const {
    if constexpr (std::is_same_v<Owner, ColonyChoices>) {
      return std::min<std::uint64_t>(std::numeric_limits<Stored>::max(),
                                     std::max(high, high * area / kDescribedArea));
    }
    return high;
  }
  bool Store(const std::string& text, ParsedOptions& parsed, std::uint64_t area) const {
    const auto value = WholeNumber(text, low, High(area));
    if (value) Target(parsed, field) = static_cast<Stored>(*value);
    return value.has_value();
  }
  std::string Range(std::uint64_t area = kDescribedArea) const {
    const std::uint64_t most = High(area);
    return Number(low) + (most == kNoLimit ? " up" : " to " + Number(most));
  }
  std::string Takes(std::uint64_t area) const {
    return std::string("a whole number") + (unit ? std::string(" of ") + unit : std::string()) +
           " from " + Range(area) +
           (area != kDescribedArea && High(area) != high ? " on this field" : "");
  }
  Said Default() const {
    if constexpr (kOptional) {
      return in_place_of ? Said(Number(*in_place_of)) : std::nullopt;
    } else {
      const ParsedOptions defaults;
      return Number(Target(defaults, field));
    }
  }
};

template <class Owner, class Value, class... Rest>
Whole(Value Owner::*, Rest...) -> Whole<Owner, Value>;

// Rows K ticks apart, or N/decade: N a decade of ticks, evenly spaced in log
// time.
struct RowsApart {
  Whole<Settings, std::uint64_t> every;
  std::uint16_t Settings::*per_decade;
  static constexpr std::string_view kDecade = "/decade";
  static constexpr std::uint64_t kMostPerDecade = 1000;

  bool Store(const std::string& text, ParsedOptions& parsed, std::uint64_t area) const {
    if (!text.ends_with(kDecade)) return every.Store(text, parsed, area);
    const auto value = WholeNumber(std::string_view(text).substr(0, text.size() - kDecade.size()),
                                   every.low, kMostPerDecade);
    if (value) parsed.settings.*per_decade = static_cast<std::uint16_t>(*value);
    return value.has_value();
  }
  // As said to one who gave given.
  std::string Takes(std::uint64_t area, std::string_view given) const {
    if (given.ends_with(kDecade)) return "N/decade with N from 1 to " + Number(kMostPerDecade);
    return every.Takes(area);
  }
  std::string Range() const { return every.Range(); }
  Said Default() const { return every.Default(); }
};

// --field's value, WIDTH x HEIGHT, into the settings' two sizes.
struct FieldSize {
  bool Store(const std::string& text, ParsedOptions& parsed, std::uint64_t) const {
    const auto size =
        NumberPair(text, 'x', platform::kSmallestSurfaceSide, platform::kLargestSurfaceSide);
    if (size) {
      parsed.settings.field_width = static_cast<std::uint16_t>(size->first);
      parsed.settings.field_height = static_cast<std::uint16_t>(size->second);
    }
    return size.has_value();
  }
  std::string Takes(std::uint64_t) const {
    return "a width and a height, as 640x400, each from 24 to 8192";
  }
  Said Default() const {
    const Settings defaults;
    return SizeText(defaults.field_width, defaults.field_height);
  }
};

// Where the carriers start: a point, or random.
struct StartPoint {
  CarrierStart ColonyChoices::*field;
  bool Store(const std::string& text, ParsedOptions& parsed, std::uint64_t) const {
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
  }
  std::string Takes(std::uint64_t) const { return "a point, as 60,40, or random"; }
  Said Default() const {
    const CarrierStart start = ColonyChoices{}.*field;
    return Number(std::uint64_t(start.x)) + "," + Number(std::uint64_t(start.y));
  }
};

using Kind =
    std::variant<Showing, Flag, Word<Settings, DisplayKind>, Word<ColonyChoices, LoadRules>,
                 FileName, Whole<Settings, std::optional<std::uint16_t>>,
                 Whole<Settings, std::optional<std::uint32_t>>,
                 Whole<Settings, std::optional<std::uint64_t>>, Whole<Settings, std::uint16_t>,
                 Whole<ColonyChoices, std::uint16_t>, Whole<ColonyChoices, std::uint32_t>,
                 RowsApart, FieldSize, StartPoint>;

struct Option {
  const char* name;
  char short_name;         // 0: none
  const char* value_name;  // in the help; nullptr for a flag
  const char* needs;       // an option this one is only given with, or nullptr
  const char* help;        // its line in --help, before the range and default
  Kind kind;
};

// The command line, in the order --help shows it.
constexpr Option kOptions[] = {
    {"help", 'h', nullptr, nullptr, "show this help and end", Showing{Shows::kHelp}},
    {"version", 0, nullptr, nullptr, "show the version and end", Showing{Shows::kVersion}},
    {"display", 0, "KIND", nullptr, "the view", Word{&Settings::display, kDisplays}},
    {"seed", 0, "N", nullptr, "the generator's seed, not the clock",
     Whole{&Settings::seed, 0, std::numeric_limits<std::uint32_t>::max()}},
    {"ticks", 0, "N", nullptr, "end after exactly N ticks, as a key would",
     Whole{&Settings::ticks, 1, kNoLimit}},
    {"delay", 0, "MS", nullptr, "each tick's delay",
     Whole{&Settings::delay_ms, 0, platform::kLongestDelayMs, "milliseconds", kTickDelayMs}},
    {"rate", 0, "N", nullptr, "N ticks a second, not the delay",
     Whole{&Settings::rate, 1, platform::kMaxRate, "ticks a second"}},
    {"interactive", 'i', nullptr, nullptr, "the keys below control the run (window, terminal)",
     Flag{&Settings::interactive}},
    {"snapshot", 0, "FILE", nullptr, "write the field to FILE as a PNG at the end",
     FileName{&Settings::snapshot_path}},
    {"record", 0, "FILE", nullptr, "record the run in FILE as an animated GIF",
     FileName{&Settings::record_path}},
    {"record-every", 0, "K", "record",
     "frames K ticks apart; without it, as the run looked, at most 50 a second",
     Whole{&Settings::record_every, 1, kNoLimit}},
    {"record-scale", 0, "N", "record",
     "frames N x 320 wide; from 2 up N x 240 tall, 4:3 as in the window (on another field N "
     "times its width, 1.2 N times its height)",
     Whole{&Settings::record_scale, 1, 8}},
    {"stats", 0, "FILE", nullptr, "write heap statistics to FILE as CSV",
     FileName{&Settings::stats_path}},
    {"stats-every", 0, "K", "stats",
     "rows K ticks apart; N/decade: N rows a decade of ticks, evenly in log time",
     RowsApart{{&Settings::stats_every, 1, kNoLimit, "ticks"}, &Settings::stats_per_decade}},
    {"end-when-frozen", 0, nullptr, nullptr, "end a run found frozen, as if its ticks were done",
     Flag{&Settings::end_when_frozen}},
    // Read before the counts, whose ranges it sets.
    {"field", 0, "WxH", nullptr,
     "the field's width and height in pixels, each 24 to 8192 (a byte a pixel: 64 MiB at "
     "8192x8192); it keeps 10 carriers and 300 loads unless told (the default's density on "
     "640x400, 4 times the pixels, is --carriers 40 --loads 1200); past 64000 pixels, every "
     "64000 allow 10000 carriers and 50000 loads more, up to 65535 carriers",
     FieldSize{}},
    {"carriers", 0, "N", nullptr, "the number of carriers",
     Whole{&ColonyChoices::carriers, 1, 10000}},
    {"loads", 0, "N", nullptr, "scatter N + 1 loads",
     Whole{&ColonyChoices::scatter_bound, 0, 50000}},
    {"start", 0, "X,Y", nullptr,
     "where the carriers start: a point within the field's 10-pixel margin, or random (each on "
     "a free point, drawn after the loads)",
     StartPoint{&ColonyChoices::start}},
    {"rules", 0, "RULES", nullptr, "the rules the carriers follow",
     Word{&ColonyChoices::rules, kRules}},
};
constexpr int kOptionCount = static_cast<int>(std::size(kOptions));

constexpr const char* kKeys = R"(Keys: any key ends the run. With --interactive they are controls:
  space                     pause / resume
  . or Right                one tick, while paused
  + (or =) or Up, - or Down double / halve the pace, up to flat out, down to
                            1 tick a second (or the starting pace, if slower)
  s                         write the field as colony-SEED-TICK.png here
  ? or h                    show these keys over the field, until the next key
  q, Esc, the close button  end the run, with the report
  f                         the figures over the field, in the window (they are
                            there in full screen)
  F11 or Alt+Enter          full screen, in the window (in any run)
  Ctrl-Z                    suspend, in the terminal view (fg takes it back)
  other keys                nothing
The field: cyan is a load, magenta an empty carrier, white a loaded one.
)";

bool IsFlag(const Option& option) {
  return option.value_name == nullptr;
}

bool Is(const Option& option, Shows shows) {
  const auto* kind = std::get_if<Showing>(&option.kind);
  return kind && kind->shows == shows;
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

// What the option's value may be, as the messages say it to one who gave
// given on a field of area pixels.
std::string Takes(const Option& option, std::uint64_t area = kDescribedArea,
                  std::string_view given = {}) {
  return std::visit(
      [&](const auto& kind) {
        if constexpr (requires { kind.Takes(area, given); })
          return kind.Takes(area, given);
        else
          return kind.Takes(area);
      },
      option.kind);
}

// Stores the value given for option; false when it is no such value.
bool Store(const Option& option, const std::string& text, ParsedOptions& parsed) {
  const std::uint64_t area =
      std::uint64_t{parsed.settings.field_width} * parsed.settings.field_height;
  return std::visit([&](const auto& kind) { return kind.Store(text, parsed, area); }, option.kind);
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

// What the help says of an option after its text, where its kind has it.
struct HelpNotes {
  Said words, range, fallback;
};

HelpNotes NotesOf(const Option& option) {
  return std::visit(
      [](const auto& kind) {
        HelpNotes notes;
        if constexpr (requires { kind.Words(); }) notes.words = kind.Words();
        if constexpr (requires { kind.Range(); }) notes.range = kind.Range();
        if constexpr (requires { kind.Default(); }) notes.fallback = kind.Default();
        return notes;
      },
      option.kind);
}

// The option's text in --help, with the words it takes, its range, default
// and the option it needs.
std::string HelpText(const Option& option) {
  const HelpNotes notes = NotesOf(option);
  std::string line = option.help;
  if (notes.words) line += ": " + *notes.words;
  if (!notes.range && !notes.fallback) return line;
  line += " (";
  if (notes.range) line += *notes.range;
  if (notes.range && notes.fallback) line += ", ";
  if (notes.fallback) line += "default " + *notes.fallback;
  if (option.needs) line += std::string(", with --") + option.needs;
  return line + ")";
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
    text += Wrapped(name + HelpText(option), kColumn);
  }
  return text + "\n" + kKeys;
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

// The table getopt_long reads: each option's number, 256 on, with its letter
// if it has one.
struct GetoptTable {
  std::vector<option> longs;
  // "-": arguments that are no option are handed over in their place; ":":
  // a missing value is told apart, and the library says nothing itself.
  std::string shorts = "-:";
};

GetoptTable TableForGetopt() {
  GetoptTable table;
  for (int index = 0; index < kOptionCount; ++index) {
    const Option& entry = kOptions[index];
    // A flag takes an optional value only in the long form, as --interactive=0.
    table.longs.push_back(
        {entry.name, IsFlag(entry) ? optional_argument : required_argument, nullptr, 256 + index});
    if (entry.short_name) table.shorts += entry.short_name;
  }
  table.longs.push_back({});
  return table;
}

// Where getopt_long has stopped with arguments left, at before: all of them
// are unexpected. False when the scan is over.
bool NoteTheRest(Given& given, int argc, const char* const* argv, int before) {
  if (before >= argc) return false;
  // Some libraries stop at a lone "-" instead of handing it over.
  if (std::strcmp(argv[before], "-") == 0 && optind == before) {
    given.unexpected.push_back(Quoted("-"));
    optind = before + 1;
    return true;
  }
  if (std::strcmp(argv[before], "--") == 0) given.unexpected.push_back(Quoted("--"));
  for (int rest = optind; rest < argc; ++rest) given.unexpected.push_back(Quoted(argv[rest]));
  return false;
}

// An option that is none of ours, with a guess at what it meant.
void NoteUnknown(Given& given, std::string_view argument) {
  if (optopt != 0) {
    if (!given.meant) given.meant = Initial(optopt);
    given.unexpected.push_back(Quoted(std::string{'-', static_cast<char>(optopt)}));
    return;
  }
  const std::string_view name = argument.substr(2, argument.find('=') - 2);
  const std::vector<std::string> candidates = Ambiguous(name);
  if (!candidates.empty() && !given.ambiguous) {
    given.ambiguous = "--" + ShownText(name) + " could be " + Listed(candidates, " or ");
  }
  if (!given.meant) given.meant = Nearest(name);
  given.unexpected.push_back(Quoted(argument));
}

// One of ours, found as getopt_long returned it, with its value if any.
void NoteGiven(Given& given, int found, const char* const* argv) {
  // A long option is told by its number, a short one by its letter.
  int index = found == ':' ? optopt - 256 : found - 256;
  for (int i = 0; i < kOptionCount; ++i) {
    if (found < 256 && kOptions[i].short_name == found) index = i;
  }
  if (index < 0 || index >= kOptionCount || given.error) return;
  const Option& entry = kOptions[index];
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

Given Scan(int argc, const char* const* argv) {
  const KeptGetoptState kept;
  const GetoptTable table = TableForGetopt();
  Given given;
  auto* arguments = const_cast<char* const*>(argv);
  opterr = 0;
  optind = 0;  // starts the library's scan afresh
  for (;;) {
    const int before = optind == 0 ? 1 : optind;
    const int found =
        getopt_long(argc, arguments, table.shorts.c_str(), table.longs.data(), nullptr);
    if (found == -1) {
      if (!NoteTheRest(given, argc, argv, before)) break;
    } else if (found == 1) {
      given.unexpected.push_back(Quoted(optarg));
    } else if (found == '?') {
      NoteUnknown(given, argv[optind - 1]);
    } else {
      NoteGiven(given, found, argv);
    }
  }
  return given;
}

// Two outputs into one file would leave only one of them.
std::string SameFile(const Settings& settings) {
  for (int i = 0; i < kOptionCount; ++i) {
    const auto* first = std::get_if<FileName>(&kOptions[i].kind);
    if (!first || (settings.*first->field).empty()) continue;
    for (int j = i + 1; j < kOptionCount; ++j) {
      const auto* second = std::get_if<FileName>(&kOptions[j].kind);
      if (!second || (settings.*second->field).empty()) continue;
      if (NameTheSameFile(settings.*first->field, settings.*second->field)) {
        return Dashed(kOptions[i]) + " and " + Dashed(kOptions[j]) + " name the same file, " +
               Quoted(settings.*second->field);
      }
    }
  }
  return {};
}

// What the values given ask that cannot be done together; empty when
// nothing.
std::string Conflict(const Given& given, const ParsedOptions& parsed) {
  const Settings& settings = parsed.settings;
  const auto given_named = [&](const char* name) {
    return given.values[IndexOf(name)].has_value();
  };
  for (const Option& entry : kOptions) {
    if (entry.needs && given_named(entry.name) && !given_named(entry.needs)) {
      return Dashed(entry) + " needs --" + entry.needs;
    }
  }
  if (given_named("rate") && given_named("delay")) {
    return "--rate and --delay cannot be given together";
  }
  if (std::string error = OnTheField(settings, parsed.colony.start, given_named("start"));
      !error.empty()) {
    return error;
  }
  if (settings.interactive && settings.display == DisplayKind::kNone) {
    return "--interactive needs a window or a terminal, not --display none";
  }
  return SameFile(settings);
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
      const std::uint64_t area = std::uint64_t{settings.field_width} * settings.field_height;
      return UsageError(Dashed(entry) + " takes " + Takes(entry, area, value) +
                        (value.empty() ? "" : ", not " + Quoted(value)));
    }
  }

  if (const std::string error = Conflict(given, parsed); !error.empty()) return UsageError(error);
  return parsed;
}
