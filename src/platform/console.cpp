#include "platform/console.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/exit.h"
#include "platform/settings.h"
#include "platform/signals.h"
#include "platform/sleep.h"
#include "platform/tick_watcher.h"
#include "platform/view.h"

namespace platform {
namespace {

// Console output is gathered into whole lines and written unbuffered after
// that, so the order against the views and against standard error holds.
std::string pending_output;
bool output_failed = false;

std::vector<std::string> deferred_messages;
int deferred_status = 0;

std::uint64_t ticks_done = 0;
bool tick_key_taken = false;
int pending_scan_code = -1;

// Asking the keyboard costs a system call or an event pump. After a delay
// that slept or a frame that was shown that is nothing; with neither, ticks
// take nanoseconds and it is asked once in so many calls.
constexpr unsigned kCallsPerIdlePoll = 1024;
unsigned calls_until_poll = 1;

void PollSoon() {
  calls_until_poll = 1;
}

Keyboard& CurrentKeyboard() {
  if (View* view = ActiveView()) return *view;
  return TheStdinKeyboard();
}

void WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (fd == STDOUT_FILENO && !output_failed) {
        output_failed = true;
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
  if (pending_output.empty()) return;
  if (View* view = ActiveView()) view->ReleaseTerminal();
  if (!output_failed) WriteAll(STDOUT_FILENO, pending_output.data(), pending_output.size());
  pending_output.clear();
}

bool PollDue() {
  return --calls_until_poll == 0;
}

bool AskKeyboard() {
  calls_until_poll = kCallsPerIdlePoll;
  return CurrentKeyboard().KeyWaiting();
}

bool TickKeyWaiting() {
  const auto& ticks = CurrentSettings().ticks;
  return ticks && !tick_key_taken && ticks_done >= *ticks;
}

timespec After(const timespec& start, std::uint16_t milliseconds) {
  timespec deadline = start;
  deadline.tv_sec += milliseconds / 1000;
  deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1'000'000;
  if (deadline.tv_nsec >= 1'000'000'000) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1'000'000'000;
  }
  return deadline;
}

timespec Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

// The tick's surface is shown; a key may have come with the frame.
void EndTick() {
  if (PresentSurface()) PollSoon();
  ++ticks_done;
  WatchersAfterTick(ticks_done, surface);
}

// The delay counts from the call, so showing the frame takes none of the
// tick's length beyond it. Out of line, so that a tick without a delay needs
// no stack frame.
[[gnu::noinline]] void ShowThenSleep(std::uint16_t milliseconds) {
  const timespec deadline = After(Now(), milliseconds);
  EndTick();
  SleepUntil(deadline);
  PollSoon();
}

[[noreturn]] void EndAfterBreak() {
  CurrentKeyboard().DiscardKeys();
  Write("^C");
  WriteLn();
  Halt(255);
}

}  // namespace

void DeferFailure(std::string message, int status) {
  deferred_messages.push_back(std::move(message));
  if (deferred_status == 0) deferred_status = status;
}

void StartUp() {
  InstallSignalHandlers();
}

std::uint64_t TicksDone() {
  return ticks_done;
}

}  // namespace platform

bool KeyPressed() {
  using namespace platform;
  if (BreakPending() || pending_scan_code >= 0 || TickKeyWaiting()) return true;
  return PollDue() && AskKeyboard();
}

char ReadKey() {
  using namespace platform;
  for (;;) {
    if (BreakPending()) EndAfterBreak();
    if (pending_scan_code >= 0) {
      const char scan_code = static_cast<char>(pending_scan_code);
      pending_scan_code = -1;
      return scan_code;
    }
    if (TickKeyWaiting()) {
      tick_key_taken = true;
      return '\r';
    }
    Keyboard& keyboard = CurrentKeyboard();
    if (keyboard.KeyWaiting()) {
      const int key = keyboard.TakeKey();
      if (key < kExtendedKey) return static_cast<char>(key);
      pending_scan_code = key - kExtendedKey;
      return 0;
    }
    const timespec pause{0, 10'000'000};
    nanosleep(&pause, nullptr);
  }
}

void TicksBegin() {
  platform::WatchersBegin(platform::surface);
}

void Delay(std::uint16_t Milliseconds) {
  using namespace platform;
  const std::uint16_t milliseconds = CurrentSettings().delay_ms.value_or(Milliseconds);
  if (milliseconds == 0) return EndTick();
  ShowThenSleep(milliseconds);
}

void Write(std::string_view Text) {
  platform::pending_output.append(Text);
}
void Write(char Character) {
  platform::pending_output.push_back(Character);
}
void Write(unsigned Number) {
  platform::pending_output.append(std::to_string(Number));
}

void WriteLn() {
  platform::pending_output.append("\r\n");
  platform::FlushOutput();
}

void Halt(int Status) {
  using namespace platform;
  FlushOutput();
  // A break after the last key was read is acted on now, in place of success.
  if (Status == 0 && BreakPending()) EndAfterBreak();
  if (View* view = ActiveView()) view->ReleaseTerminal();
  // After a break the surface never closes; what the watchers saw is kept.
  WatchersFinish(ticks_done, surface);
  for (const std::string& message : deferred_messages) {
    const std::string line = message + "\n";
    WriteAll(STDERR_FILENO, line.data(), line.size());
  }
  std::exit(Status == 0 ? deferred_status : Status);
}
