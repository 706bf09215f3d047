// The invisible surface: shows nothing and always opens. Its keyboard is
// standard input. Needs nothing beyond POSIX; used for batch runs and tests.
#include "platform/views/view.h"

namespace platform {
namespace {

class InvisibleView : public View {
 public:
  InvisibleView() { TheStdinKeyboard().EnterRawMode(); }

  void Present(const Surface&) override {}
  bool KeyWaiting() override { return TheStdinKeyboard().KeyWaiting(); }
  int TakeKey() override { return TheStdinKeyboard().TakeKey(); }
  void DiscardKeys() override { TheStdinKeyboard().DiscardKeys(); }
  bool Lost() override { return TheStdinKeyboard().Lost(); }
};

}  // namespace

std::unique_ptr<View> OpenInvisibleView() {
  return std::make_unique<InvisibleView>();
}

}  // namespace platform
