#include "platform/views/open_view.h"

#include <memory>
#include <string>
#include <utility>

#include "platform/runtime/exit.h"
#include "platform/runtime/settings.h"

namespace platform {
namespace {

std::unique_ptr<View> active_view;

// Why each view tried did not open.
std::string refusals;
// The window did not open: the refusals end with the views that need none.
bool window_refused = false;

constexpr const char* kWithoutAWindow =
    "; without a display, --display terminal draws the run in a terminal and --display none runs "
    "it unseen";
constexpr const char* kWithoutATerminal =
    "; --display none runs it unseen, with only its report on standard output";

std::unique_ptr<View> TriedWindow();

std::unique_ptr<View> Tried(std::unique_ptr<View> (*open)(std::string&)) {
  std::string refusal;
  auto view = open(refusal);
  if (!view) refusals += (refusals.empty() ? "" : "; ") + refusal;
  return view;
}

std::unique_ptr<View> OpenChosenView() {
  switch (CurrentSettings().display) {
    case DisplayKind::kNone:
      return OpenInvisibleView();
    case DisplayKind::kWindow:
      return TriedWindow();
    case DisplayKind::kTerminal:
      if (auto terminal = Tried(OpenTerminalView)) return terminal;
      refusals += kWithoutATerminal;
      return nullptr;
    case DisplayKind::kAuto:
      break;
  }
  // The window view opens only where there is a graphical display, and the
  // terminal view only where standard input and output are terminals.
  if (auto window = TriedWindow()) return window;
  return Tried(OpenTerminalView);
}

std::unique_ptr<View> TriedWindow() {
  auto window = Tried(OpenWindowView);
  window_refused = window == nullptr;
  return window;
}

// Before console text and at the end, the open view gives the terminal back.
void ReleaseViewTerminal() {
  if (active_view) active_view->ReleaseTerminal();
}

}  // namespace

bool OpenView() {
  AtExit(ReleaseViewTerminal, kBeforeText | kAtHalt);
  active_view = OpenChosenView();
  return active_view != nullptr;
}

std::string TakeRefusals() {
  if (std::exchange(window_refused, false) && !refusals.empty()) refusals += kWithoutAWindow;
  return std::exchange(refusals, {});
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
