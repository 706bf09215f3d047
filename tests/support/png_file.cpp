/*
 * Uses libpng to decode a picture into its palette and raw rows, and to write an RGB picture of
 * the differences between two. libpng leaves a failing call by longjmp, so both directions set a
 * return point first and release the libpng structs on the way out. The FILE is opened and closed
 * outside Decode, whichever way decoding ends.
 */
#include "png_file.h"

#include <png.h>

#include <cstdio>

namespace testing_support {

namespace {

// libpng reports errors by longjmp, so this holds no objects with destructors.
bool Decode(std::FILE* file, IndexedImage& image) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // setjmp gives 0 at first; an error in a later libpng call comes back here with a nonzero value.
  // The image may be partly filled by then, and ReadIndexedPng discards it.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  image.width = static_cast<int>(png_get_image_width(png, info));
  image.height = static_cast<int>(png_get_image_height(png, info));
  image.bit_depth = png_get_bit_depth(png, info);
  image.color_type = png_get_color_type(png, info);
  png_colorp colors = nullptr;
  int count = 0;
  if (png_get_PLTE(png, info, &colors, &count) != 0) {
    for (int i = 0; i < count; ++i) {
      image.palette.push_back(std::uint32_t{colors[i].red} << 16 |
                              std::uint32_t{colors[i].green} << 8 | colors[i].blue);
    }
  }
  // Rows stay packed as in the file, since no expansion is requested: 10 pixels take 10 bytes at 8
  // bits, but 5 bytes at 4 bits.
  const auto row_bytes = png_get_rowbytes(png, info);
  image.indices.resize(row_bytes * static_cast<std::size_t>(image.height));
  for (int y = 0; y < image.height; ++y) png_read_row(png, &image.indices[y * row_bytes], nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

IndexedImage ReadIndexedPng(const std::string& path) {
  IndexedImage image;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return image;
  if (!Decode(file, image)) image = IndexedImage{};
  std::fclose(file);
  return image;
}

int WriteDiffPng(const IndexedImage& a, const IndexedImage& b, const std::string& path) {
  const int width = a.width, height = a.height;
  // Three bytes per pixel, all zero, start the picture black. Its size comes from a alone, while
  // the comparison stops at the shorter index list.
  std::vector<png_byte> rgb(static_cast<std::size_t>(width) * height * 3, 0);
  int differing = 0;
  for (std::size_t i = 0; i < a.indices.size() && i < b.indices.size(); ++i) {
    if (a.indices[i] != b.indices[i]) {
      // Only the red byte is set: index 5 changes byte 15, and bytes 16 and 17 stay 0.
      rgb[i * 3] = 0xFF;
      ++differing;
    }
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  // The count is still returned when the picture cannot be written.
  if (file == nullptr) return differing;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // An error while writing jumps back here and skips the block, so the cleanup below runs either
  // way.
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
      png_write_row(png, &rgb[static_cast<std::size_t>(y) * width * 3]);
    png_write_end(png, info);
  }
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
  return differing;
}

}  // namespace testing_support
