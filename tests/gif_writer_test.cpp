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
// sizes that end on and off a sub-block. From scale 2 up each pixel is that
// wide and the rows are shown 1.2 times, as in a recording.
TEST(GifWriter, ImageDataIsGiflibsByteForByte) {
  std::uint32_t noise = 7;
  const auto random = [&noise] {
    noise = noise * 1664525u + 1013904223u;
    return noise >> 24;
  };
  const struct {
    const char* what;
    int width, height, scale;
    std::function<unsigned char(int, int)> pixel;
  } cases[] = {
      {"one pixel", 1, 1, 1, [](int, int) { return 4; }},
      {"one colour", 320, 200, 1, [](int, int) { return 0; }},
      {"noise of five", 320, 200, 1, [&](int, int) { return random() % 5; }},
      {"noise of eight", 257, 31, 1, [&](int, int) { return random() % 8; }},
      {"noise of five at scale 4", 320, 50, 4, [&](int, int) { return random() % 5; }},
      {"stripes at scale 3", 101, 20, 3, [&](int x, int y) { return (x * 7 + y * 3) % 5; }},
      {"sparse changes at scale 8", 320, 10, 8,
       [&](int, int) { return random() % 50 == 0 ? random() % 4 : 4; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::ScaledPixels picture{{}, c.width, c.scale, {}};
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) picture.pixels.push_back(c.pixel(x, y));
    const int height = c.scale == 1 ? c.height : c.height * 6 / 5;
    for (int y = 0; y < height; ++y) picture.rows.push_back(y * c.height / height);
    Bytes shown;
    for (const int row : picture.rows)
      for (int x = 0; x < c.width * c.scale; ++x)
        shown.push_back(picture.pixels[static_cast<std::size_t>(row * c.width + x / c.scale)]);
    Bytes data;
    platform::EncodeImageData(picture, platform::GifCodeSize(8), data);
    EXPECT_EQ(data, GiflibImageData(shown, c.width * c.scale, height));
  }
}

}  // namespace
