/*
 * Writes the surface to disk as a PNG through libpng. WriteSnapshot opens an atomic file, Encode
 * has libpng feed it through the AppendToFile callback, and Commit comes only after the image is
 * complete, so a failed encoding returns without committing.
 */
#include "platform/files/snapshot.h"

#include <png.h>

#include "platform/files/atomic_file.h"
#include "platform/surface/palette.h"

namespace platform {
namespace {

void AppendToFile(png_structp png, png_bytep data, png_size_t size) {
  static_cast<AtomicFile*>(png_get_io_ptr(png))->Write(data, size);
}

// Passed to libpng because its default flush would take the io pointer for a stdio stream.
void NoFlush(png_structp) {}

// libpng reports errors by longjmp, so this holds no objects with destructors.
bool Encode(AtomicFile& file, const Surface& surface) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  // An error in a libpng call below jumps back here with a nonzero value, and both structs are
  // freed. png and info must not be assigned after this point, or their values would be undefined
  // after the jump.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &file, AppendToFile, NoFlush);
  png_set_IHDR(png, info, surface.width, surface.height, 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[kColorCount];
  for (int i = 0; i < kColorCount; ++i)
    palette[i] = {kPalette[i].red, kPalette[i].green, kPalette[i].blue};
  png_set_PLTE(png, info, palette, 4);
  png_write_info(png, info);
  for (int y = 0; y < surface.height; ++y)
    png_write_row(png, reinterpret_cast<png_const_bytep>(surface.Row(y)));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::string WriteSnapshot(const Surface& surface, const std::string& path) {
  AtomicFile file(path);
  if (!file.ok()) return file.error();
  if (!Encode(file, surface)) return "out of memory";
  return file.Commit();
}

}  // namespace platform
