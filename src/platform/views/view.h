// A view shows the surface somewhere and owns the keyboard that goes with it.
// Each view is one file; InitGraph opens the one the settings chose
// (open_view.h, through setup.cpp), CloseGraph destroys it.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/graph.h"
#include "platform/runtime/clock.h"
#include "platform/views/figures_row.h"
#include "platform/views/keyboard.h"
#include "platform/views/pc_keys.h"

namespace platform {

class View : public Keyboard {
 public:
  // Shows the whole surface, where the view shows anything. Called between
  // ticks, at most once a refresh.
  virtual void Present(const Surface& surface) = 0;

  // The shortest time between two frames this view shows.
  virtual Nanos FrameNanoseconds() const { return kSecond / 60; }

  // Shows the live figures of an interactive run, where the view has room.
  virtual void ShowFigures(const FiguresParts&) {}

  // The pace the run keeps from now on: ticks every span (no ticks: flat
  // out), at the start of a run at a rate or flat out and at every pace key.
  virtual void ShowPace(std::uint32_t /*ticks*/, Nanos /*span*/) {}

  // A pace asked for without the keys (a page's slider), in ticks a second
  // (0: flat out), taken once; in an interactive run only.
  virtual std::optional<std::uint32_t> TakeAskedRate() { return std::nullopt; }

  // Shows the keys of an interactive run (keys_help.h) over the field, or
  // hides them; at once, also while paused.
  virtual void ShowKeys(bool) {}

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

// The invisible view always opens. The others return nullptr when they cannot
// be opened here, and then say why in refusal, in a few words.
std::unique_ptr<View> OpenInvisibleView();
std::unique_ptr<View> OpenWindowView(std::string& refusal);
std::unique_ptr<View> OpenTerminalView(std::string& refusal);
std::unique_ptr<View> OpenCanvasView();  // in the web build only

}  // namespace platform
