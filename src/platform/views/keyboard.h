// Where keys come from: the open view's own input, or standard input.
#pragma once

namespace platform {

class Keyboard {
 public:
  virtual ~Keyboard() = default;

  // Handles pending events and says whether a key is waiting. Never blocks.
  virtual bool KeyWaiting() = 0;

  // Takes the oldest waiting key; only called when KeyWaiting said so.
  virtual int TakeKey() = 0;

  // Drops every waiting key.
  virtual void DiscardKeys() = 0;

  // True once the terminal the keys come from has gone away.
  virtual bool Lost() { return false; }
};

// Standard input as a keyboard: each byte waiting there is one key, and its
// end means no more keys.
class StdinKeyboard : public Keyboard {
 public:
  bool KeyWaiting() override;
  int TakeKey() override;
  void DiscardKeys() override;
  bool Lost() override;

  // On a terminal: keys count without Enter and are not echoed, until exit,
  // and again after the program is stopped and continued.
  void EnterRawMode();
};

StdinKeyboard& TheStdinKeyboard();

}  // namespace platform
