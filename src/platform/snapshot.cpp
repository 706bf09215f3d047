/*
 * Writes a surface as an 8-bit palette PNG, its row bytes serving as colour indices. WriteSnapshot
 * owns the file and Encode fills it through libpng; a failure in either comes back as text, and an
 * empty string means success.
 */
#include "platform/snapshot.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace platform {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// libpng reports errors by longjmp, so this holds no objects with destructors.
bool Encode(std::FILE* file, const Surface& surface, char* error, std::size_t error_size) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) {
    std::snprintf(error, error_size, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // An error in the png calls below jumps back here with a nonzero value, so this one branch frees
  // both structs for them and for a null info.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    std::snprintf(error, error_size, "%s", std::strerror(errno != 0 ? errno : EIO));
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, kSurfaceWidth, kSurfaceHeight, 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[4];
  for (int i = 0; i < 4; ++i) palette[i] = {kPalette[i].red, kPalette[i].green, kPalette[i].blue};
  png_set_PLTE(png, info, palette, 4);
  png_write_info(png, info);
  for (int y = 0; y < kSurfaceHeight; ++y)
    png_write_row(png, reinterpret_cast<png_const_bytep>(surface.Row(y)));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::string WriteSnapshot(const Surface& surface, const std::string& path) {
  // Cleared so that a libpng error that sets no errno is reported as EIO, not as some earlier
  // failure.
  errno = 0;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) return std::strerror(errno);
  char error[128] = {};
  if (!Encode(file.get(), surface, error, sizeof error)) return error;
  if (std::fflush(file.get()) != 0 || std::ferror(file.get())) return std::strerror(errno);
  // Released first so that FileCloser does not close it again; closing here lets a late write
  // error be reported.
  if (std::fclose(file.release()) != 0) return std::strerror(errno);
  return {};
}

}  // namespace platform
