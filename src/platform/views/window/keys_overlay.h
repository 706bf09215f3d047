// The keys of an interactive run, and its figures, drawn over the window's
// picture in a 5 x 9 pixel font of the program's own.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

struct OverlayColors {
  std::uint32_t paper, border, ink;
};

// Draws lines (the keys) in a box centred on a picture of width x height
// pixels, rows `pitch` pixels apart.
void DrawKeysOverlay(std::uint32_t* pixels, int pitch, int width, int height,
                     const OverlayColors& colors, std::span<const std::string_view> lines);

// Draws one line of UTF-8 text (the figures) on a band along the bottom of
// the picture, over the field; what the font lacks is blank.
void DrawFiguresBand(std::uint32_t* pixels, int pitch, int width, int height,
                     const OverlayColors& colors, std::string_view text);

// The characters that fit the band across a picture width pixels wide.
int BandColumns(int width);

}  // namespace platform
