// What main sets for the platform services: the command line's choices. With
// the defaults every service behaves exactly as the program expects of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

enum class DisplayKind { kAuto, kWindow, kTerminal, kNone };

struct Settings {
  DisplayKind display = DisplayKind::kAuto;
  std::optional<std::uint32_t> seed;      // replaces the clock in Randomize
  std::optional<std::uint64_t> ticks;     // a key becomes waiting during this tick
  std::optional<std::uint16_t> delay_ms;  // replaces each tick's delay
  std::optional<std::uint32_t> rate;      // ticks a second, in place of the delay
  bool interactive = false;               // keys are controls (window and terminal)
  std::string snapshot_path;              // PNG written when the surface closes
  std::string record_path;                // animated GIF of the run, when not empty
  std::optional<std::uint64_t>
      record_every;                    // ticks between the recording's frames; none: by the pace
  std::uint16_t record_scale = 1;      // its frames: 1 is the field, N is N times as wide
  std::uint16_t field_width = 320;     // the surface's size
  std::uint16_t field_height = 200;    // each 24 to 8192 (graph.h)
  std::string stats_path;              // CSV of heap statistics, when given
  std::uint64_t stats_every = 1000;    // ticks between its rows
  std::uint16_t stats_per_decade = 0;  // instead, rows evenly spaced in log time, N a decade
  bool end_when_frozen = false;        // a frozen run ends once found, as if its ticks were done
};

// Set by Configure (setup.h). Read on every tick, so inline.
extern Settings current_settings;
inline const Settings& CurrentSettings() {
  return current_settings;
}

}  // namespace platform
