// Signals: SIGINT is the break key; SIGTERM, SIGHUP and SIGQUIT first give
// the terminal back through the restorers registered here, then end the
// program by the signal as usual; SIGCONT is counted.
#pragma once

#include <csignal>

namespace platform {

// Console start-up, before the program's first statement: SIGINT becomes the
// break, the ending signals give the terminal back first, and a closed or
// full output fails the write instead of killing the program.
void StartUp();

// Set by SIGINT or a view's break key. Asked on every tick, so inline.
extern volatile std::sig_atomic_t break_pending;
inline bool BreakPending() {
  return break_pending != 0;
}
void RaiseBreak();

// How many times the program was continued after a stop (SIGCONT). A view
// that took the terminal takes it again when this changes.
int TimesContinued();

// A restorer runs inside a signal handler, so it may only use
// async-signal-safe calls (write, tcsetattr). At most a handful are kept.
using EmergencyRestorer = void (*)();
void AddEmergencyRestorer(EmergencyRestorer restore);
void RemoveEmergencyRestorer(EmergencyRestorer restore);

}  // namespace platform
