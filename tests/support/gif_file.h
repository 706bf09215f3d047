// Reading animated GIFs back with giflib, and composing their frames the way
// a player shows them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct GifFrame {
  int left = 0, top = 0, width = 0, height = 0;
  int delay = -1;        // hundredths of a second; -1 without a control block
  int transparent = -1;  // the index that leaves a pixel as it was, or -1
  int disposal = -1;
  std::vector<std::uint8_t> pixels;  // width x height, row by row
};

struct Gif {
  std::string error;    // empty when the file was read
  std::string version;  // "GIF87a" or "GIF89a"
  int width = 0, height = 0;
  std::vector<std::uint32_t> palette;  // 0xRRGGBB
  std::optional<int> loops;            // the NETSCAPE2.0 loop count; 0 is forever
  std::vector<GifFrame> frames;
};

Gif ReadGif(const std::string& path);

// What a player shows after the first `count` frames, row by row; kUndrawn
// where no frame has drawn.
inline constexpr std::uint8_t kUndrawn = 0xFF;
std::vector<std::uint8_t> Compose(const Gif& gif, std::size_t count);

}  // namespace testing_support
