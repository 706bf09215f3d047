// What the command line may change in the platform services. With the
// defaults every service behaves exactly as the program expects of it.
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
  std::string snapshot_path;              // PNG written when the surface closes
};

void Configure(const Settings& settings);

// Read on every tick, so inline.
extern Settings current_settings;
inline const Settings& CurrentSettings() {
  return current_settings;
}

// Console start-up, before the program's first statement: installs the
// signal handlers.
void StartUp();

}  // namespace platform
