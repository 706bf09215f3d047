// runtime: the bottom of the platform. What every other part may use.
//
// Offers: the exit statuses and the failures reported at the end (exit.h),
// console text and Halt (console.h, console_text.cpp), the signals and the
// break (signals.h), what the command line set (settings.h), the generator
// (random.cpp), object memory (object_memory.cpp), the monotonic clock and
// the one blocking wait (clock.h), and the tests' seams (seams.h).
// Needs: the C++ and POSIX libraries; nothing else of the platform.
// Called by: every other folder of the platform, the colony and main.
#pragma once

#include "platform/runtime/clock.h"
#include "platform/runtime/exit.h"
#include "platform/runtime/seams.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/signals.h"
