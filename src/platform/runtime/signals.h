// Signals: SIGINT is the break key; SIGHUP says the terminal has gone, and
// the run ends as when a lost terminal is found; every other signal that
// ends a program first gives the terminal back and removes temporary files
// through the restorers registered here, then ends it by the signal as
// usual; SIGCONT is counted.
#pragma once

#include <csignal>

namespace platform {

// Console start-up, before the program's first statement: SIGINT becomes the
// break, SIGHUP a lost terminal, the ending signals clean up first, and a
// closed or full output fails the write instead of killing the program.
void StartUp();

// Set by SIGINT or a view's break key. Asked on every tick, so inline.
extern volatile std::sig_atomic_t break_pending;
inline bool BreakPending() {
  return break_pending != 0;
}
void RaiseBreak();

// Set by SIGHUP: the terminal hung up. Asked where keys are looked at.
extern volatile std::sig_atomic_t hang_up_pending;
inline bool HangUpPending() {
  return hang_up_pending != 0;
}

// How many times the program was continued after a stop (SIGCONT). A view
// that took the terminal takes it again when this changes.
int TimesContinued();

// A restorer runs inside a signal handler, so it may only use
// async-signal-safe calls (write, tcsetattr, unlinkat). That is why they are
// kept apart from the shutdown work (exit.h), which may allocate, lock and
// write files, and held in fixed slots that a handler reads without a lock
// rather than in a list that grows. A handful are kept, each once; one more
// than there is room for is a fault of the program, which aborts.
using EmergencyRestorer = void (*)();
void AddEmergencyRestorer(EmergencyRestorer restore);
void RemoveEmergencyRestorer(EmergencyRestorer restore);
// Runs them, for an end that cannot wait for the shutdown work: memory gone
// again while the program ends.
void RunEmergencyRestorers();

}  // namespace platform
