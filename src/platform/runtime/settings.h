// What main sets for the platform services: the command line's choices, and
// where the colony's own numbers are read. With the defaults every service
// behaves exactly as the program expects of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

enum class DisplayKind { kAuto, kWindow, kTerminal, kNone };

// The colony's numbers, as the stats file, the census and the figures report
// them. The colony stores them; the platform only reads them.
struct ColonyFacts {
  std::uint16_t carriers = 0;
  std::uint16_t scatter_bound = 0;  // one load more than this is placed
  bool conserving = false;          // the rules that keep every load
  std::uint32_t loads_held = 0;     // carriers holding a load
  std::uint16_t tick_delay_ms = 0;  // the delay each tick asks for, known before the first
  std::optional<std::uint64_t> frozen_since;  // once found, the tick the run repeats from
};

struct Settings {
  DisplayKind display = DisplayKind::kAuto;
  std::optional<std::uint32_t> seed;      // replaces the clock in Randomize
  std::optional<std::uint64_t> ticks;     // a key becomes waiting during this tick
  std::optional<std::uint16_t> delay_ms;  // replaces each tick's delay
  std::optional<std::uint32_t> rate;      // ticks a second, in place of the delay
  bool interactive = false;               // keys are controls (window and terminal)
  std::string snapshot_path;              // PNG written when the surface closes
  std::string record_path;                // animated GIF of the run, when not empty
  std::uint64_t record_every = 1;         // ticks between the recording's frames
  std::uint16_t record_scale = 1;         // its frames: 1 is 320 x 200, N is N x 320 by N x 240
  std::string stats_path;                 // CSV of heap statistics, when given
  std::uint64_t stats_every = 1000;       // ticks between its rows
  std::uint16_t stats_per_decade = 0;     // instead, rows evenly spaced in log time, N a decade
  bool end_when_frozen = false;           // a frozen run ends once found, as if its ticks were done
  ColonyFacts (*colony)() = nullptr;      // reads the colony's numbers; nullptr: none, all zero
};

// Set by Configure (setup.h). Read on every tick, so inline.
extern Settings current_settings;
inline const Settings& CurrentSettings() {
  return current_settings;
}

inline ColonyFacts ColonyNow() {
  return current_settings.colony ? current_settings.colony() : ColonyFacts{};
}

}  // namespace platform
