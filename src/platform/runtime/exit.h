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

// The one list of shutdown work, each entry registered by the part that set
// up what needs it (the view gives its terminal back, the watchers write their
// files out, the keyboard leaves raw mode), so that Halt needs to know none of
// them. Each entry says when it runs; the same work may run at several
// moments. At each moment the work runs last registered first; registering
// the same work again only adds the moments. The restorers a fatal signal
// runs stay apart (signals.h): they must be async-signal-safe, this work
// need not be.
enum ExitMoment : unsigned {
  kBeforeText = 1u << 0,    // before console text is written on the terminal, each time
  kOnBreak = 1u << 1,       // a break ends the program, before its "^C"
  kAtHalt = 1u << 2,        // however Halt ends the program, before its messages
  kAtProcessExit = 1u << 3  // last, as the process exits (std::exit, or main returning)
};
using ExitWork = void (*)();
void AtExit(ExitWork work, unsigned moments);

// Runs the work for moment. The moments that end the program run each work
// once: work that ends the program again finds nothing left to do.
void RunExitWork(ExitMoment moment);

}  // namespace platform
