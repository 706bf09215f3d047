// The exit statuses the platform adds, and failures that are reported only
// once the program reaches its end.
#pragma once

#include <string>

namespace platform {

inline constexpr int kUsageError = 2;
inline constexpr int kSnapshotFailed = 73;  // the snapshot could not be written
inline constexpr int kOutputFailed = 74;    // standard output could not be written

// Halt writes message on standard error and ends with status instead of the
// one it was given.
void DeferFailure(std::string message, int status);

}  // namespace platform
