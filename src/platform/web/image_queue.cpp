// Images compressed as they come: a page has one thread.
#include "platform/watchers/image_queue.h"

#include <deque>
#include <utility>

namespace platform {

struct ImageQueue::State {
  int code_size;
  std::deque<GifImage> made;
};

ImageQueue::ImageQueue(int code_size) : state_(new State{code_size, {}}) {}

ImageQueue::~ImageQueue() = default;

// The pixels are let go only after they are encoded, so a waiting image keeps just its compressed
// data.
void ImageQueue::Add(GifImage image) {
  EncodeImageData(image.pixels, state_->code_size, image.data);
  image.pixels = {};
  state_->made.push_back(std::move(image));
}

// Images leave in the order they were added. The flag is ignored: Add has already finished the
// work, so an empty queue has nothing to wait for.
bool ImageQueue::Take(GifImage& image, bool) {
  if (state_->made.empty()) return false;
  image = std::move(state_->made.front());
  state_->made.pop_front();
  return true;
}

std::size_t ImageQueue::size() const {
  return state_->made.size();
}

std::size_t ImageQueue::limit() const {
  return 1;
}

}  // namespace platform
