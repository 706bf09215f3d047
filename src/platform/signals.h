// Signals: SIGINT is the break key; SIGTERM, SIGHUP and SIGQUIT first give
// the terminal back through the restorers registered here, then end the
// program by the signal as usual.
#pragma once

namespace platform {

void InstallSignalHandlers();

bool BreakPending();
void RaiseBreak();

// A restorer runs inside a signal handler, so it may only use
// async-signal-safe calls (write, tcsetattr). At most a handful are kept.
using EmergencyRestorer = void (*)();
void AddEmergencyRestorer(EmergencyRestorer restore);
void RemoveEmergencyRestorer(EmergencyRestorer restore);

}  // namespace platform
