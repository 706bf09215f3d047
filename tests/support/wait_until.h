// Waiting for what a test cannot be told of (a window drawn, a file there, a
// handler installed): the one poll-until-deadline loop.
#pragma once

#include <chrono>
#include <thread>

namespace testing_support {

// Polls holds() every poll_ms until it returns true, for at most timeout_ms;
// whether it did. The default leaves room for a loaded machine under the
// sanitizers.
template <class Condition>
bool WaitUntil(Condition holds, int timeout_ms = 30'000, int poll_ms = 20) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (holds()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms));
  }
}

}  // namespace testing_support
