// The views of the web build: a page's canvas is its window, and it has no
// terminal. So `auto` and `window` open the canvas.
#include "platform/views/view.h"

namespace platform {

std::unique_ptr<View> OpenWindowView(std::string&) {
  return OpenCanvasView();
}

std::unique_ptr<View> OpenTerminalView(std::string& refusal) {
  refusal = "a web page has no terminal";
  return nullptr;
}

}  // namespace platform
