// A GIF89a written to a file as it is made, by the calls of giflib's encoder:
// natively giflib itself (gif_writer.cpp); the web build, which has no
// giflib, links its own encoder in its place (web/gif_writer.cpp), writing
// the same bytes. A failed call fails the ones after it; error() says why.
#pragma once

#include <memory>
#include <string>

#include "platform/files/atomic_file.h"
#include "platform/surface/palette.h"

namespace platform {

class GifWriter {
 public:
  // The bytes go to file; file.ok() false after a write fails them.
  explicit GifWriter(AtomicFile& file);
  ~GifWriter();  // ends the stream unless Close did
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;

  // The screen, width x height, with its colour table (a power of two
  // entries), and the loop forever.
  bool Begin(int width, int height, const Rgb* colours, int colour_count);

  // An image of the rectangle drawn over what the frame before left, shown
  // for delay hundredths of a second; transparent is a colour index, or -1.
  bool BeginImage(int left, int top, int width, int height, int delay, int transparent);

  // The image's next row of colour indices; they are masked in place to the
  // colour table's bits.
  bool PutLine(unsigned char* line, int count);

  // The trailer; the stream is done with either way.
  bool Close();

  const std::string& error() const { return error_; }

 private:
  struct Stream;
  bool Fail(int code);

  std::unique_ptr<Stream> stream_;
  std::string error_;
};

}  // namespace platform
