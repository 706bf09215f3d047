// Console text and the program's end: output gathered into whole lines, the
// break's "^C", and Halt.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/runtime/exit.h"
#include "platform/runtime/signals.h"
#include "platform/runtime/write_all.h"

namespace platform {
namespace {

// Console output is gathered into whole lines and written unbuffered after
// that, so the order against the views and against standard error holds.
struct {
  std::string pending;
  bool failed = false;
} output;

// Later text is dropped: the failure is said once, at the end.
void OutputFailed(int error_number) {
  output.failed = true;
  DeferFailure(StandardOutputFailure(error_number), kOutputFailed);
}

void FlushOutput() {
  if (output.pending.empty()) return;
  // Whoever holds the terminal (the open view, the progress line) gives it back.
  RunExitWork(kBeforeText);
  if (!output.failed) {
    if (const int error = WriteAll(STDOUT_FILENO, output.pending)) OutputFailed(error);
  }
  output.pending.clear();
}

}  // namespace

bool HangUpLosesOutput() {
  return HangUpPending() && isatty(STDOUT_FILENO);
}

void EndOnLostTerminal() {
  OutputFailed(EIO);
  Halt(kOutputFailed);
}

void EndAfterBreak() {
  RunExitWork(kOnBreak);
  Write("^C");
  WriteLn();
  Halt(kBreak);
}

}  // namespace platform

void Write(std::string_view Text) {
  platform::output.pending.append(Text);
}
void Write(char Character) {
  platform::output.pending.push_back(Character);
}
void Write(unsigned Number) {
  platform::output.pending.append(std::to_string(Number));
}

void WriteLn() {
  platform::output.pending.append("\r\n");
  platform::FlushOutput();
}

void Halt(int Status) {
  using namespace platform;
  FlushOutput();
  // A break after the last key was read is acted on now, in place of success.
  if (Status == 0 && BreakPending()) EndAfterBreak();
  if (Status == 0 && HangUpLosesOutput()) EndOnLostTerminal();
  // After a break the surface never closes; what the watchers saw is kept.
  RunExitWork(kAtHalt);
  for (const std::string& message : DeferredMessages()) {
    WriteAll(STDERR_FILENO, message + "\n");
  }
  std::exit(Status == 0 ? DeferredStatus() : Status);
}
