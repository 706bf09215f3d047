// Runs a program in a pseudo-terminal of the given size, reading everything
// it writes as a terminal would, and prints its wall and CPU time.
//   pty_run COLUMNS ROWS PROGRAM [ARGS...]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "support/pty.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: pty_run COLUMNS ROWS PROGRAM [ARGS...]\n");
    return 2;
  }
  const std::vector<std::string> args(argv + 4, argv + argc);
  testing_support::PtySession pty(std::stoi(argv[1]), std::stoi(argv[2]));
  const auto start = std::chrono::steady_clock::now();
  pty.Start(argv[3], args,
            {{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}, {"DISPLAY", std::nullopt}});
  const auto outcome = pty.Wait(600'000);
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                     usage.ru_stime.tv_usec / 1e6;
  std::printf("wall %.2f s, CPU %.2f s, %zu bytes, status %d\n", wall.count(), cpu,
              outcome.out.size(), outcome.exit_status);
}
