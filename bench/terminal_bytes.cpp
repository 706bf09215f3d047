// Bytes the terminal view sends a tick in the steady state, read through a
// real pseudo-terminal: the difference between a long and a short seeded run,
// at the default 30 ms, where every tick is a frame.
//   terminal_bytes COLONY_BINARY
#include <cstdio>
#include <string>

#include "support/pty.h"

namespace {

std::size_t BytesFor(const std::string& colony, int columns, int rows, int ticks) {
  testing_support::PtySession pty(columns, rows);
  pty.Start(colony, {"--display", "terminal", "--seed", "1", "--ticks", std::to_string(ticks)},
            {{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}, {"DISPLAY", std::nullopt}});
  return pty.Wait(120'000).out.size();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string colony = argc > 1 ? argv[1] : "build/colony";
  const struct { int columns, rows; } sizes[] = {{160, 60}, {80, 24}};
  for (const auto& size : sizes) {
    const std::size_t short_run = BytesFor(colony, size.columns, size.rows, 200);
    const std::size_t long_run = BytesFor(colony, size.columns, size.rows, 500);
    std::printf("%d x %d cells: %.0f bytes a tick (a whole 200-tick run: %zu bytes)\n",
                size.columns, size.rows, static_cast<double>(long_run - short_run) / 300.0,
                short_run);
  }
}
