// The view of the open surface, and the keyboard that goes with it. Opened
// with the surface (setup.cpp) and closed with it; the tick path only uses it.
#pragma once

#include <string>

#include "platform/views/keyboard.h"
#include "platform/views/view.h"

namespace platform {

// Opens the view the settings chose; false when none could be opened.
bool OpenView();

// Why the views tried could not be opened, each in a few words, "; " between
// them; empty when none refused. Said once: taking them clears them.
std::string TakeRefusals();
void CloseView();

// The open view, or nullptr.
View* ActiveView();

// The open view's keyboard, or standard input when no view is open.
Keyboard& CurrentKeyboard();

}  // namespace platform
