// What the rest of the platform tells console text (console_text.cpp), so
// that it needs to know none of them.
#pragma once

namespace platform {

// Whoever holds the terminal (the open view, the progress line) gives it back
// before console text is written on it. Registering the same one again does
// nothing.
using TerminalRelease = void (*)();
void AddTerminalHolder(TerminalRelease release);

// Done when a break ends the program, before its "^C": the keys typed so far
// are dropped, so that they never reach the shell.
using BreakWork = void (*)();
void AtBreak(BreakWork work);

}  // namespace platform
