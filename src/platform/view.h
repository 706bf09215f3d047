// A view shows the surface somewhere and owns the keyboard that goes with it.
// Each view is one file; InitGraph picks one, CloseGraph destroys it.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "platform/graph.h"
#include "platform/keyboard.h"

namespace platform {

// A key as a view reports it: a character 0 to 255, or kExtendedKey plus a PC
// scan code for a key with no character (arrows, function keys).
inline constexpr int kExtendedKey = 0x100;

class View : public Keyboard {
 public:
  // Shows the whole surface. Called once a tick, when its delay starts.
  // Returns false when nothing is shown (the invisible view).
  virtual bool Present(const Surface& surface) = 0;

  // Gives the terminal back, so that console text can be written on the normal
  // screen. Called before any console text while the view is open; may be
  // called again.
  virtual void ReleaseTerminal() {}
};

// A view whose keys arrive among its events: pumping the events queues them.
class EventView : public View {
 public:
  bool KeyWaiting() final {
    PumpEvents();
    return !keys_.empty();
  }

  int TakeKey() final {
    const int key = keys_.front();
    keys_.pop_front();
    return key;
  }

  void DiscardKeys() final {
    PumpEvents();
    keys_.clear();
  }

 protected:
  // Handles every pending event, queueing the keys among them. Never blocks.
  virtual void PumpEvents() = 0;
  void QueueKey(int key) { keys_.push_back(key); }

 private:
  std::deque<int> keys_;
};

// Each returns nullptr when its view cannot be opened here.
std::unique_ptr<View> OpenInvisibleView();
std::unique_ptr<View> OpenWindowView();
std::unique_ptr<View> OpenTerminalView();
std::unique_ptr<View> OpenCanvasView();  // in the web build only

// The view of the open surface, or nullptr.
View* ActiveView();

// Shows the surface in the active view, if any; says whether anything was shown.
bool PresentSurface();

}  // namespace platform
