// runtime: the bottom of the platform. What every other part may use.
//
// Offers: the exit statuses, the failures reported at the end and the one
// list of shutdown work, each entry saying when it runs (exit.h), console
// text and Halt (console.h, console_text.cpp), the signals and
// the break (signals.h), what the command line set (settings.h), the
// generator (random.cpp), object memory (object_memory.cpp, with
// image_start.h for its error's address), the monotonic clock and the one
// blocking wait (clock.h), writing every byte (write_all.h), grouped digits
// (digits.h), and the tests' seams (seams.h).
// Needs: the C++ and POSIX libraries; nothing else of the platform.
// Called by: every other folder of the platform, the colony (through
// console.h) and main.
#pragma once

#include "platform/runtime/clock.h"
#include "platform/runtime/digits.h"
#include "platform/runtime/exit.h"
#include "platform/runtime/seams.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/signals.h"
#include "platform/runtime/write_all.h"
