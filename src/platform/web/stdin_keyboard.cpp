// A page has no standard input: it has ended, so no key ever comes from it
// and it is never a terminal that can be lost. Leaving out the stream calls
// leaves emscripten's file system out of the page.
#include "platform/views/keyboard.h"

namespace platform {

bool StdinKeyboard::KeyWaiting() {
  return false;
}

int StdinKeyboard::TakeKey() {
  return 0;
}

void StdinKeyboard::DiscardKeys() {}

bool StdinKeyboard::Lost() {
  return false;
}

void StdinKeyboard::EnterRawMode() {}

StdinKeyboard& TheStdinKeyboard() {
  static StdinKeyboard keyboard;
  return keyboard;
}

}  // namespace platform
