#include "platform/open_view.h"

#include <memory>

#include "platform/settings.h"

namespace platform {
namespace {

std::unique_ptr<View> active_view;

std::unique_ptr<View> OpenChosenView() {
  switch (CurrentSettings().display) {
    case DisplayKind::kNone:
      return OpenInvisibleView();
    case DisplayKind::kWindow:
      return OpenWindowView();
    case DisplayKind::kTerminal:
      return OpenTerminalView();
    case DisplayKind::kAuto:
      break;
  }
  // The window view opens only where there is a graphical display, and the
  // terminal view only where standard input and output are terminals.
  if (auto window = OpenWindowView()) return window;
  return OpenTerminalView();
}

}  // namespace

bool OpenView() {
  active_view = OpenChosenView();
  return active_view != nullptr;
}

void CloseView() {
  active_view.reset();
}

View* ActiveView() {
  return active_view.get();
}

Keyboard& CurrentKeyboard() {
  if (active_view) return *active_view;
  return TheStdinKeyboard();
}

}  // namespace platform
