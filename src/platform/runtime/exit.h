// The exit statuses the platform adds, failures that are reported only once
// the program reaches its end, and the work done however it ends (exit.cpp).
#pragma once

#include <string>
#include <vector>

namespace platform {

// The program's exit statuses, besides 0.
inline constexpr int kNoGraphics = 1;       // no surface could be opened, or its display was lost
inline constexpr int kUsageError = 2;       // the command line was not understood
inline constexpr int kFileNotWritten = 73;  // a snapshot, stats file or recording
inline constexpr int kOutputFailed = 74;    // standard output could not be written
inline constexpr int kOutOfMemory = 203;    // the run-time error "heap overflow"
inline constexpr int kBreak = 255;          // ended by a break

// Halt writes message on standard error and ends with status instead of the
// one it was given; the first failure's status wins.
void DeferFailure(std::string message, int status);

// What Halt writes and ends with: the messages in order, and 0 for none.
const std::vector<std::string>& DeferredMessages();
int DeferredStatus();

// Work that must be done however the program ends, registered by the part
// that set up what needs it (the view gives its terminal back, the watchers
// write their files out), so that Halt needs to know none of them. Halt runs
// it last registered first; registering the same work again does nothing.
using ExitWork = void (*)();
void AtExit(ExitWork work);
void RunExitWork();

}  // namespace platform
