// Images waiting to be written, their pixels compressed on the way: natively
// on other cores while the run goes on (image_queue.cpp), in the web build,
// which has one thread, as each comes (web/image_queue.cpp). Images leave in
// the order they came.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/watchers/gif_writer.h"

namespace platform {

class ImageQueue {
 public:
  explicit ImageQueue(int code_size);
  ~ImageQueue();  // drops what is still waiting
  ImageQueue(const ImageQueue&) = delete;
  ImageQueue& operator=(const ImageQueue&) = delete;

  // image.data is made of image.pixels, which are then let go.
  void Add(GifImage image);

  // The oldest image once its data is made; false when none is waiting, or,
  // unless wait, when the oldest is not made yet.
  bool Take(GifImage& image, bool wait);

  // Images added and not yet taken.
  std::size_t size() const;

  // How many may wait before the oldest should be taken, waiting: each one
  // holds a frame.
  std::size_t limit() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform
