/*
 * Copies a GIF out of giflib into plain structs and replays its frames onto a canvas of palette
 * indices. ReadGif takes all it needs before it closes the giflib handle, so the result stands on
 * its own and Compose works from it alone. A failed read comes back through the error string, with
 * size and frames left at their defaults.
 */
#include "gif_file.h"

#include <gif_lib.h>

#include <cstring>

#include "process.h"

namespace testing_support {
namespace {

std::optional<int> LoopCount(const SavedImage& image) {
  // giflib stores an application extension's name and its data as neighbouring blocks, so they are
  // examined in pairs.
  for (int i = 0; i + 1 < image.ExtensionBlockCount; ++i) {
    const ExtensionBlock& name = image.ExtensionBlocks[i];
    const ExtensionBlock& data = image.ExtensionBlocks[i + 1];
    // The byte counts are checked before the bytes are touched. The count is little-endian after
    // the leading 1: data 1, 44, 1 gives 44 + 256 = 300.
    if (name.Function == APPLICATION_EXT_FUNC_CODE && name.ByteCount == 11 &&
        std::memcmp(name.Bytes, "NETSCAPE2.0", 11) == 0 && data.ByteCount == 3 &&
        data.Bytes[0] == 1)
      return data.Bytes[1] | data.Bytes[2] << 8;
  }
  return std::nullopt;
}

}  // namespace

Gif ReadGif(const std::string& path) {
  Gif gif;
  // Taken from the raw bytes before giflib opens the file, so it is set even when decoding fails.
  gif.version = ReadFile(path).substr(0, 6);
  int error = 0;
  GifFileType* file = DGifOpenFileName(path.c_str(), &error);
  if (file == nullptr) {
    gif.error = GifErrorString(error);
    return gif;
  }
  if (DGifSlurp(file) != GIF_OK) {
    // The error code lives in the handle, so it is read before closing frees it.
    gif.error = GifErrorString(file->Error);
    DGifCloseFile(file, &error);
    return gif;
  }
  gif.width = file->SWidth;
  gif.height = file->SHeight;
  if (file->SColorMap != nullptr) {
    for (int i = 0; i < file->SColorMap->ColorCount; ++i) {
      const GifColorType& c = file->SColorMap->Colors[i];
      gif.palette.push_back(std::uint32_t{c.Red} << 16 | std::uint32_t{c.Green} << 8 | c.Blue);
    }
  }
  // giflib attaches extensions to the image that follows them, so a loop count ahead of the first
  // frame is found there.
  if (file->ImageCount > 0) gif.loops = LoopCount(file->SavedImages[0]);
  for (int i = 0; i < file->ImageCount; ++i) {
    const SavedImage& image = file->SavedImages[i];
    GifFrame frame;
    frame.left = image.ImageDesc.Left;
    frame.top = image.ImageDesc.Top;
    frame.width = image.ImageDesc.Width;
    frame.height = image.ImageDesc.Height;
    GraphicsControlBlock control;
    // Fails for a frame without a control block, which keeps the -1 defaults.
    if (DGifSavedExtensionToGCB(file, i, &control) == GIF_OK) {
      frame.delay = control.DelayTime;
      frame.transparent = control.TransparentColor;
      frame.disposal = control.DisposalMode;
    }
    frame.pixels.assign(image.RasterBits, image.RasterBits + frame.width * frame.height);
    gif.frames.push_back(std::move(frame));
  }
  DGifCloseFile(file, &error);
  return gif;
}

// Every frame of ours leaves its pixels in place, so the other disposals are
// not composed.
std::vector<std::uint8_t> Compose(const Gif& gif, std::size_t count) {
  std::vector<std::uint8_t> canvas(static_cast<std::size_t>(gif.width) * gif.height, kUndrawn);
  for (std::size_t i = 0; i < count && i < gif.frames.size(); ++i) {
    const GifFrame& frame = gif.frames[i];
    for (int y = 0; y < frame.height; ++y) {
      for (int x = 0; x < frame.width; ++x) {
        const std::uint8_t pixel = frame.pixels[static_cast<std::size_t>(y) * frame.width + x];
        const int cx = frame.left + x, cy = frame.top + y;
        // A transparent index of -1 equals no pixel. Pixels past the right or bottom edge are
        // dropped. With left 2, top 1 and a canvas 10 wide, frame pixel (1, 0) lands at 1 * 10 + 3
        // = 13.
        if (pixel == frame.transparent || cx >= gif.width || cy >= gif.height) continue;
        canvas[static_cast<std::size_t>(cy) * gif.width + cx] = pixel;
      }
    }
  }
  return canvas;
}

}  // namespace testing_support
