#include "platform/watchers/gif_writer.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

int Collect(GifFileType* gif, const GifByteType* data, int size) {
  auto* bytes = static_cast<Bytes*>(gif->UserData);
  bytes->insert(bytes->end(), data, data + size);
  return size;
}

// giflib's image data for the pixels under an 8-colour table: what follows
// the 10-byte image descriptor, up to the trailer.
Bytes GiflibImageData(Bytes pixels, int width, int height) {
  Bytes file;
  int error = 0;
  GifFileType* gif = EGifOpen(&file, Collect, &error);
  EXPECT_NE(gif, nullptr);
  ColorMapObject* map = GifMakeMapObject(8, nullptr);
  EXPECT_EQ(EGifPutScreenDesc(gif, width, height, 8, 0, map), GIF_OK);
  GifFreeMapObject(map);
  EXPECT_EQ(EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr), GIF_OK);
  for (int y = 0; y < height; ++y)
    EXPECT_EQ(EGifPutLine(gif, pixels.data() + y * width, width), GIF_OK);
  EXPECT_EQ(EGifCloseFile(gif, &error), GIF_OK);
  constexpr std::size_t kBefore = 6 + 7 + 8 * 3 + 10;
  return {file.begin() + kBefore, file.end() - 1};
}

// The same codes as giflib, so the same bytes, whatever the pixels: long
// runs (a scaled frame), noise that fills the code table many times over,
// sizes that end on and off a sub-block.
TEST(GifWriter, ImageDataIsGiflibsByteForByte) {
  std::uint32_t noise = 7;
  const auto random = [&noise] {
    noise = noise * 1664525u + 1013904223u;
    return noise >> 24;
  };
  const struct {
    const char* what;
    int width, height;
    std::function<unsigned char(int, int)> pixel;
  } cases[] = {
      {"one pixel", 1, 1, [](int, int) { return 4; }},
      {"one colour", 320, 200, [](int, int) { return 0; }},
      {"noise of five", 320, 200, [&](int, int) { return random() % 5; }},
      {"noise of eight", 257, 31, [&](int, int) { return random() % 8; }},
      {"blocks of four", 1280, 96, [&](int x, int y) { return (x / 4 * 7 + y / 5 * 3) % 5; }},
      {"sparse changes", 2560, 64,
       [&](int, int) { return random() % 50 == 0 ? random() % 4 : 4; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes pixels;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) pixels.push_back(c.pixel(x, y));
    const Bytes expected = GiflibImageData(pixels, c.width, c.height);
    platform::EncodeImageData(pixels, platform::GifCodeSize(8));
    EXPECT_EQ(pixels, expected);
  }
}

}  // namespace
