// Console text and the program's end: output gathered into whole lines, the
// break's "^C", and Halt.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/runtime/console_text.h"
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
  std::vector<TerminalRelease> terminal_holders;
  std::vector<BreakWork> break_work;
} output;

void ReleaseTerminal() {
  for (TerminalRelease release : output.terminal_holders) release();
}

// Later text is dropped: the failure is said once, at the end.
void OutputFailed(int error_number) {
  output.failed = true;
  DeferFailure(StandardOutputFailure(error_number), kOutputFailed);
}

void FlushOutput() {
  if (output.pending.empty()) return;
  ReleaseTerminal();
  if (!output.failed) {
    if (const int error = WriteAll(STDOUT_FILENO, output.pending)) OutputFailed(error);
  }
  output.pending.clear();
}

}  // namespace

void AddTerminalHolder(TerminalRelease release) {
  if (std::find(output.terminal_holders.begin(), output.terminal_holders.end(), release) ==
      output.terminal_holders.end())
    output.terminal_holders.push_back(release);
}

void AtBreak(BreakWork work) {
  if (std::find(output.break_work.begin(), output.break_work.end(), work) ==
      output.break_work.end())
    output.break_work.push_back(work);
}

bool HangUpLosesOutput() {
  return HangUpPending() && isatty(STDOUT_FILENO);
}

void EndOnLostTerminal() {
  OutputFailed(EIO);
  Halt(kOutputFailed);
}

void EndAfterBreak() {
  for (BreakWork work : output.break_work) work();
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
  RunExitWork();
  for (const std::string& message : DeferredMessages()) {
    WriteAll(STDERR_FILENO, message + "\n");
  }
  std::exit(Status == 0 ? DeferredStatus() : Status);
}
