// Recordings in the web build: giflib is not there, so a recording asked for
// ends the run as one that cannot be written does, with its one line.
#include <memory>
#include <string>

#include "platform/watchers/gif_recording.h"

namespace platform {
namespace {

class RefusedRecording : public TickWatcher {
 public:
  explicit RefusedRecording(std::string path) : path_(std::move(path)) {}

  std::uint64_t Sample(std::uint64_t, const Surface&) override { return kNoTick; }

  std::string Finish(std::uint64_t, const Surface&) override {
    return "colony: cannot write recording " + path_ + ": recordings are not made in a web page";
  }

 private:
  std::string path_;
};

}  // namespace

std::unique_ptr<TickWatcher> OpenGifRecording(const std::string& path, std::uint64_t, double) {
  return std::make_unique<RefusedRecording>(path);
}

}  // namespace platform
