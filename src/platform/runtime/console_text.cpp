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

void WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (fd == STDOUT_FILENO && !output.failed) {
        output.failed = true;
        DeferFailure(std::string("colony: cannot write to standard output: ") +
                         std::strerror(written < 0 ? errno : EIO),
                     kOutputFailed);
      }
      return;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

void FlushOutput() {
  if (output.pending.empty()) return;
  ReleaseTerminal();
  if (!output.failed) WriteAll(STDOUT_FILENO, output.pending.data(), output.pending.size());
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

void EndOnLostTerminal() {
  output.failed = true;
  DeferFailure(std::string("colony: cannot write to standard output: ") +
                   (HangUpPending() ? "the terminal hung up" : std::strerror(EIO)),
               kOutputFailed);
  Halt(kOutputFailed);
}

void EndAfterBreak() {
  for (BreakWork work : output.break_work) work();
  Write("^C");
  WriteLn();
  Halt(255);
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
  if (Status == 0 && HangUpPending()) EndOnLostTerminal();
  // After a break the surface never closes; what the watchers saw is kept.
  RunExitWork();
  for (const std::string& message : DeferredMessages()) {
    const std::string line = message + "\n";
    WriteAll(STDERR_FILENO, line.data(), line.size());
  }
  std::exit(Status == 0 ? DeferredStatus() : Status);
}
