#include "platform/runtime/signals.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <initializer_list>

namespace platform {

volatile std::sig_atomic_t break_pending = 0;
volatile std::sig_atomic_t hang_up_pending = 0;

namespace {

constexpr int kMaxRestorers = 4;
std::atomic<EmergencyRestorer> restorers[kMaxRestorers];

volatile std::sig_atomic_t times_continued = 0;

void OnBreak(int) {
  break_pending = 1;
}

void OnHangUp(int) {
  hang_up_pending = 1;
}

void OnContinue(int) {
  times_continued = times_continued + 1;
}

void OnFatal(int signal_number) {
  RunEmergencyRestorers();
  // SA_RESETHAND has put the default action back: end by the signal itself.
  raise(signal_number);
}

// Only a signal at its default action is taken over: one ignored stays so
// (nohup), and one handled already keeps its handler (a sanitizer's).
void Install(int signal_number, void (*handler)(int), int flags) {
  struct sigaction old_action {};
  sigaction(signal_number, nullptr, &old_action);
  if ((old_action.sa_flags & SA_SIGINFO) != 0 || old_action.sa_handler != SIG_DFL) return;
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signal_number, &action, nullptr);
}

}  // namespace

void StartUp() {
  Install(SIGINT, OnBreak, 0);
  Install(SIGHUP, OnHangUp, SA_RESTART);
  // Every signal whose default action ends the program.
  for (int fatal : {SIGTERM, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,
                    SIGPWR, SIGSYS, SIGTRAP, SIGABRT, SIGILL, SIGSTKFLT, SIGSEGV, SIGBUS, SIGFPE})
    Install(fatal, OnFatal, SA_RESETHAND);
  for (int real_time = SIGRTMIN; real_time <= SIGRTMAX; ++real_time)
    Install(real_time, OnFatal, SA_RESETHAND);
  Install(SIGCONT, OnContinue, SA_RESTART);
  // A closed reader must show up as a failed write, not kill the program.
  std::signal(SIGPIPE, SIG_IGN);
  // Likewise a file-size limit must fail the write, so the file is abandoned
  // whole and the run still reports.
  std::signal(SIGXFSZ, SIG_IGN);
}

void RaiseBreak() {
  break_pending = 1;
}

int TimesContinued() {
  return times_continued;
}

void RunEmergencyRestorers() {
  for (auto& slot : restorers) {
    if (EmergencyRestorer restore = slot.load()) restore();
  }
}

void AddEmergencyRestorer(EmergencyRestorer restore) {
  for (auto& slot : restorers) {
    if (slot.load() == restore) return;
  }
  for (auto& slot : restorers) {
    EmergencyRestorer empty = nullptr;
    if (slot.compare_exchange_strong(empty, restore)) return;
  }
  // One more restorer than there are slots is a fault of the program: a
  // terminal it would give back could be left raw.
  static constexpr char kFull[] = "colony: more emergency restorers than kMaxRestorers\n";
  (void)!write(STDERR_FILENO, kFull, sizeof kFull - 1);
  std::abort();
}

void RemoveEmergencyRestorer(EmergencyRestorer restore) {
  for (auto& slot : restorers) {
    EmergencyRestorer expected = restore;
    slot.compare_exchange_strong(expected, nullptr);
  }
}

}  // namespace platform
