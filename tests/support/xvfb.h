// A private X server for the window tests, and what a person does with a
// window there: find it, look at it, press a key in it, close it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

class Xvfb {
 public:
  Xvfb();  // starts the server on a free display number
  ~Xvfb();
  const std::string& display() const { return display_; }
  void Stop();  // the server goes away, as when a desktop session ends

 private:
  bool TryToStart(int number);

  int pid_ = -1;
  std::string display_;
};

// The window with this exact title, or 0 when none appears within the time.
unsigned long FindWindow(const std::string& display, const std::string& title, int timeout_ms);

struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;  // 0xRRGGBB, row by row
};

// The window's picture as xwd reads it back.
Screenshot CaptureWindow(const std::string& display, unsigned long window);

// Focuses the window and types the key through XTEST, as a keyboard would.
void PressKey(const std::string& display, unsigned long window, const std::string& key);

// What a window manager sends when the close button is pressed.
void RequestClose(const std::string& display, unsigned long window);

}  // namespace testing_support
