// The graphics surface: a grid of colour indices 0 to 3, 320 x 200 unless
// the settings chose another size, opened by InitGraph in whichever view the
// settings chose and closed by CloseGraph.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

inline constexpr std::int16_t kSurfaceWidth = 320;
inline constexpr std::int16_t kSurfaceHeight = 200;

// A pixel's colour index, 0 to 3. Its own type rather than a plain byte, so
// that a pixel store cannot alias anything else: the compiler may then keep
// the carriers' fields and the bounds in registers across pixel writes.
enum class ColorIndex : std::uint8_t {};

// The largest surface: 8192 x 8192 pixels, one byte each, is 64 MiB, and
// every coordinate stays within the 16 bits the colony computes them in.
inline constexpr std::int16_t kLargestSurfaceSide = 8192;
inline constexpr std::int16_t kSmallestSurfaceSide = 24;  // a field of 2 x 2 inside the margin

// The pixels themselves, one byte each, row after row. Pixel operations are
// the hot path of a run, so they touch this directly; views read it only when
// a frame is shown. The rows are one flat array, so that GetPixel and
// PutPixel on the same point share one offset computation.
struct Surface {
  bool open = false;
  std::uint16_t width = kSurfaceWidth;
  std::uint16_t height = kSurfaceHeight;
  // The width and height while open, 0 x 0 while closed: the pixel
  // operations' one test, which only when it fails asks whether the surface
  // is open.
  std::uint16_t reach_width = 0, reach_height = 0;
  ColorIndex* pixels = nullptr;  // width x height, all 0 when made; nullptr when no memory

  explicit Surface(std::uint16_t surface_width = kSurfaceWidth,
                   std::uint16_t surface_height = kSurfaceHeight);

  std::size_t Offset(std::uint16_t x, std::uint16_t y) const { return std::size_t{y} * width + x; }
  std::size_t Area() const {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  }
  ColorIndex* Row(int y) { return pixels + static_cast<std::size_t>(y) * width; }
  const ColorIndex* Row(int y) const { return pixels + static_cast<std::size_t>(y) * width; }

 private:
  std::unique_ptr<ColorIndex[], void (*)(ColorIndex*)> owned_;
};
extern Surface shared_surface;

// Writes the "not initialized" error on the console and ends with status 1.
[[noreturn]] void GraphicsNotInitialized();

}  // namespace platform

// Opens the surface for driver 1 (CGA), mode 1 (320 x 200, four colours, or
// the size the settings chose). The driver path is not needed. On failure the
// surface stays closed, silently.
void InitGraph(std::int16_t& GraphDriver, std::int16_t& GraphMode, const std::string& PathToDriver);

// Returns the screen to text; writes the snapshot when one was asked for.
// On a closed surface it does nothing.
void CloseGraph();

inline std::int16_t GetMaxX() {
  return static_cast<std::int16_t>(platform::shared_surface.width - 1);
}
inline std::int16_t GetMaxY() {
  return static_cast<std::int16_t>(platform::shared_surface.height - 1);
}

// On the open surface. A negative coordinate, taken as unsigned, is large,
// so each axis is one comparison.
inline bool OnSurface(std::uint16_t x, std::uint16_t y) {
  return x < platform::shared_surface.reach_width && y < platform::shared_surface.reach_height;
}

// Off-surface writes are clipped, as the graphics library does.
inline void PutPixel(std::int16_t X, std::int16_t Y, std::uint16_t Color) {
  const auto x = static_cast<std::uint16_t>(X);
  const auto y = static_cast<std::uint16_t>(Y);
  if (OnSurface(x, y)) [[likely]] {
    platform::shared_surface.pixels[std::size_t{y} * platform::shared_surface.reach_width + x] =
        platform::ColorIndex(Color & 3);
  } else if (!platform::shared_surface.open) [[unlikely]] {
    platform::GraphicsNotInitialized();
  }
}

inline std::uint16_t GetPixel(std::int16_t X, std::int16_t Y) {
  const auto x = static_cast<std::uint16_t>(X);
  const auto y = static_cast<std::uint16_t>(Y);
  if (OnSurface(x, y)) [[likely]]
    return static_cast<std::uint16_t>(
        platform::shared_surface.pixels[std::size_t{y} * platform::shared_surface.reach_width + x]);
  if (!platform::shared_surface.open) [[unlikely]]
    platform::GraphicsNotInitialized();
  return 0;
}
