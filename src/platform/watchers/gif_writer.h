// A GIF89a written to a file as it is made, by our own encoder in both
// builds, byte for byte what giflib writes for the same images. An image's
// pixels are compressed apart from the file (EncodeImageData), so that
// frames can be compressed on other cores and written in order. A failed
// call fails the ones after it; error() says why.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/files/atomic_file.h"
#include "platform/surface/palette.h"

namespace platform {

// Colour indices scaled by nearest neighbour: row after row of the image,
// each one of pixels' rows (width wide) as rows says, each pixel scale wide.
struct ScaledPixels {
  std::vector<unsigned char> pixels;
  int width = 0, scale = 1;
  std::vector<int> rows;
};

// One image of the animation: the rectangle drawn over what the frame before
// left, shown for delay hundredths of a second; transparent is a colour
// index, or -1. data holds the image data EncodeImageData made of pixels.
struct GifImage {
  int left = 0, top = 0, width = 0, height = 0, delay = 0, transparent = -1;
  ScaledPixels pixels;
  std::vector<unsigned char> data;
};

// The LZW code size of images under a colour table of colour_count entries.
int GifCodeSize(int colour_count);

// The picture's image data (each index below 1 << code_size): the code size,
// the LZW codes in sub-blocks of 255 bytes, and the empty sub-block that ends
// them. giflib's choices: a clear code first, codes one bit wider once the
// next free code no longer fits, a clear (instead of a new code) when the
// next free code reaches 4095.
void EncodeImageData(const ScaledPixels& picture, int code_size, std::vector<unsigned char>& data);

class GifWriter {
 public:
  // The bytes go to file; file.ok() false after a write fails them.
  explicit GifWriter(AtomicFile& file) : file_(file) {}
  ~GifWriter() { Close(); }  // ends the stream unless Close did
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;

  // The screen, width x height, with its colour table (a power of two
  // entries), and the loop forever.
  bool Begin(int width, int height, const Rgb* colours, int colour_count);

  // The image's control block, descriptor and data.
  bool PutImage(const GifImage& image);

  // The trailer; the stream is done with either way.
  bool Close();

  const std::string& error() const { return error_; }

 private:
  bool Put(const void* data, std::size_t size);
  bool Fail(const char* why);

  AtomicFile& file_;
  bool open_ = true;
  std::string error_;
};

}  // namespace platform
