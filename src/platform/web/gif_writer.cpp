// A GIF encoder behind giflib's calls (gif_lib.h). The LZW stream follows
// giflib's choices, so that the bytes are the same: a clear code first, codes
// one bit wider once the next free code no longer fits, a clear (instead of
// a new code) when the next free code reaches 4095, and the data cut into
// sub-blocks of 255 bytes.
#include "gif_lib.h"

#include <cstdint>
#include <string>
#include <vector>

struct GifEncoderState {
  OutputFunc write = nullptr;
  bool gif89 = false;
  int screen_bits = 8;  // bits per pixel of the screen's colour table
  int table_bits = 8;   // of the image's: the screen's unless it has its own; 2 at least
  // The image being compressed.
  long pixels_left = 0;
  int clear_code = 0, end_code = 0, next_code = 0, code_bits = 0, code_limit = 0;
  int current = -1;  // the code of the string read so far, -1 before the first pixel
  std::uint32_t bits = 0;
  int bit_count = 0;
  std::vector<std::int16_t>
      strings;        // [code << table_bits | pixel]: the code of that string, or -1
  std::string block;  // the sub-block being filled
};

namespace {

constexpr int kLargestCode = 4095;
constexpr int kBlockSize = 255;

int Bits(int count) {
  int bits = 1;
  while ((1 << bits) < count) ++bits;
  return bits;
}

bool Put(GifFileType* gif, const void* data, int size) {
  if (size == 0) return true;
  if (gif->Private->write(gif, static_cast<const GifByteType*>(data), size) == size) return true;
  gif->Error = E_GIF_ERR_WRITE_FAILED;
  return false;
}

bool PutByte(GifFileType* gif, int byte) {
  const auto value = static_cast<GifByteType>(byte);
  return Put(gif, &value, 1);
}

bool PutWord(GifFileType* gif, int word) {
  const GifByteType bytes[2] = {static_cast<GifByteType>(word & 0xff),
                                static_cast<GifByteType>((word >> 8) & 0xff)};
  return Put(gif, bytes, 2);
}

bool PutColours(GifFileType* gif, const ColorMapObject* colours) {
  for (int i = 0; i < colours->ColorCount; ++i) {
    const GifColorType& c = colours->Colors[i];
    const GifByteType rgb[3] = {c.Red, c.Green, c.Blue};
    if (!Put(gif, rgb, 3)) return false;
  }
  return true;
}

bool PutBlockByte(GifFileType* gif, int byte) {
  GifEncoderState& state = *gif->Private;
  if (state.block.size() == kBlockSize) {
    if (!PutByte(gif, kBlockSize) || !Put(gif, state.block.data(), kBlockSize)) return false;
    state.block.clear();
  }
  state.block.push_back(static_cast<char>(byte));
  return true;
}

bool PutCode(GifFileType* gif, int code) {
  GifEncoderState& state = *gif->Private;
  state.bits |= static_cast<std::uint32_t>(code) << state.bit_count;
  state.bit_count += state.code_bits;
  bool ok = true;
  while (state.bit_count >= 8) {
    ok = PutBlockByte(gif, static_cast<int>(state.bits & 0xff)) && ok;
    state.bits >>= 8;
    state.bit_count -= 8;
  }
  if (state.next_code >= state.code_limit) state.code_limit = 1 << ++state.code_bits;
  return ok;
}

// The last bits, the last sub-block, and the empty one that ends the data.
bool FinishData(GifFileType* gif) {
  GifEncoderState& state = *gif->Private;
  bool ok = true;
  while (state.bit_count > 0) {
    ok = PutBlockByte(gif, static_cast<int>(state.bits & 0xff)) && ok;
    state.bits >>= 8;
    state.bit_count -= 8;
  }
  state.bit_count = 0;
  if (!state.block.empty()) {
    ok = PutByte(gif, static_cast<int>(state.block.size())) &&
         Put(gif, state.block.data(), static_cast<int>(state.block.size())) && ok;
    state.block.clear();
  }
  return PutByte(gif, 0) && ok;
}

void ForgetStrings(GifEncoderState& state) {
  state.strings.assign(std::size_t{kLargestCode + 1} << state.table_bits, -1);
}

}  // namespace

GifFileType* EGifOpen(void* user_data, OutputFunc write, int* error) {
  auto* state = new GifEncoderState;
  state->write = write;
  auto* gif = new GifFileType{user_data, 0, state};
  if (error != nullptr) *error = 0;
  return gif;
}

void EGifSetGifVersion(GifFileType* gif, bool gif89) {
  gif->Private->gif89 = gif89;
}

int EGifPutScreenDesc(GifFileType* gif, int width, int height, int colour_resolution,
                      int background, const ColorMapObject* colours) {
  const char* stamp = gif->Private->gif89 ? "GIF89a" : "GIF87a";
  if (colours != nullptr) gif->Private->screen_bits = colours->BitsPerPixel;
  const int packed = (colours != nullptr ? 0x80 : 0) | ((colour_resolution - 1) << 4) |
                     (colours != nullptr && colours->SortFlag ? 0x08 : 0) |
                     (colours != nullptr ? colours->BitsPerPixel - 1 : 0x07);
  const bool ok = Put(gif, stamp, 6) && PutWord(gif, width) && PutWord(gif, height) &&
                  PutByte(gif, packed) && PutByte(gif, background) && PutByte(gif, 0) &&
                  (colours == nullptr || PutColours(gif, colours));
  return ok ? GIF_OK : GIF_ERROR;
}

int EGifPutExtensionLeader(GifFileType* gif, int code) {
  return PutByte(gif, '!') && PutByte(gif, code) ? GIF_OK : GIF_ERROR;
}

int EGifPutExtensionBlock(GifFileType* gif, int length, const void* data) {
  return PutByte(gif, length) && Put(gif, data, length) ? GIF_OK : GIF_ERROR;
}

int EGifPutExtensionTrailer(GifFileType* gif) {
  return PutByte(gif, 0) ? GIF_OK : GIF_ERROR;
}

int EGifPutExtension(GifFileType* gif, int code, int length, const void* data) {
  const bool ok = (code == 0 || (PutByte(gif, '!') && PutByte(gif, code))) &&
                  PutByte(gif, length) && Put(gif, data, length) && PutByte(gif, 0);
  return ok ? GIF_OK : GIF_ERROR;
}

std::size_t EGifGCBToExtension(const GraphicsControlBlock* control, GifByteType* extension) {
  extension[0] = static_cast<GifByteType>(
      (control->TransparentColor != NO_TRANSPARENT_COLOR ? 0x01 : 0) |
      (control->UserInputFlag ? 0x02 : 0) | ((control->DisposalMode & 0x07) << 2));
  extension[1] = static_cast<GifByteType>(control->DelayTime & 0xff);
  extension[2] = static_cast<GifByteType>((control->DelayTime >> 8) & 0xff);
  extension[3] = static_cast<GifByteType>(control->TransparentColor);
  return 4;
}

int EGifPutImageDesc(GifFileType* gif, int left, int top, int width, int height, bool interlace,
                     const ColorMapObject* colours) {
  GifEncoderState& state = *gif->Private;
  const int packed = (colours != nullptr ? 0x80 : 0) | (interlace ? 0x40 : 0) |
                     (colours != nullptr ? colours->BitsPerPixel - 1 : 0);
  const int bits = colours != nullptr ? colours->BitsPerPixel : state.screen_bits;
  const int code_size = bits < 2 ? 2 : bits;
  state.table_bits = code_size;
  bool ok = PutByte(gif, ',') && PutWord(gif, left) && PutWord(gif, top) && PutWord(gif, width) &&
            PutWord(gif, height) && PutByte(gif, packed) &&
            (colours == nullptr || PutColours(gif, colours)) && PutByte(gif, code_size);
  state.pixels_left = static_cast<long>(width) * height;
  state.clear_code = 1 << code_size;
  state.end_code = state.clear_code + 1;
  state.next_code = state.end_code + 1;
  state.code_bits = code_size + 1;
  state.code_limit = 1 << state.code_bits;
  state.current = -1;
  state.bits = 0;
  state.bit_count = 0;
  state.block.clear();
  ForgetStrings(state);
  ok = ok && PutCode(gif, state.clear_code);
  return ok ? GIF_OK : GIF_ERROR;
}

int EGifPutLine(GifFileType* gif, GifPixelType* line, int length) {
  GifEncoderState& state = *gif->Private;
  if (length == 0 || state.pixels_left < length) {
    gif->Error = E_GIF_ERR_DATA_TOO_BIG;
    return GIF_ERROR;
  }
  state.pixels_left -= length;
  const int mask = (1 << state.table_bits) - 1;
  bool ok = true;
  for (int i = 0; i < length; ++i) {
    line[i] = static_cast<GifPixelType>(line[i] & mask);
    const int pixel = line[i];
    if (state.current < 0) {
      state.current = pixel;
      continue;
    }
    const std::size_t key = static_cast<std::size_t>(state.current) << state.table_bits | pixel;
    if (state.strings[key] >= 0) {
      state.current = state.strings[key];
      continue;
    }
    ok = PutCode(gif, state.current) && ok;
    state.current = pixel;
    if (state.next_code >= kLargestCode) {
      ok = PutCode(gif, state.clear_code) && ok;
      state.next_code = state.end_code + 1;
      state.code_bits = state.table_bits + 1;
      state.code_limit = 1 << state.code_bits;
      ForgetStrings(state);
    } else {
      state.strings[key] = static_cast<std::int16_t>(state.next_code++);
    }
  }
  if (state.pixels_left == 0) {
    ok = PutCode(gif, state.current) && PutCode(gif, state.end_code) && FinishData(gif) && ok;
  }
  if (!ok) gif->Error = E_GIF_ERR_WRITE_FAILED;
  return ok ? GIF_OK : GIF_ERROR;
}

int EGifCloseFile(GifFileType* gif, int* error) {
  const bool ok = PutByte(gif, ';');
  if (error != nullptr) *error = ok ? 0 : gif->Error;
  delete gif->Private;
  delete gif;
  return ok ? GIF_OK : GIF_ERROR;
}

ColorMapObject* GifMakeMapObject(int colour_count, const GifColorType* colours) {
  const int bits = Bits(colour_count);
  if (colour_count != 1 << bits) return nullptr;
  auto* map = new ColorMapObject{colour_count, bits, false, new GifColorType[colour_count]{}};
  if (colours != nullptr) {
    for (int i = 0; i < colour_count; ++i) map->Colors[i] = colours[i];
  }
  return map;
}

void GifFreeMapObject(ColorMapObject* colours) {
  if (colours == nullptr) return;
  delete[] colours->Colors;
  delete colours;
}

const char* GifErrorString(int error) {
  switch (error) {
    case E_GIF_ERR_WRITE_FAILED:
      return "Failed to write to given file";
    case E_GIF_ERR_DATA_TOO_BIG:
      return "Write beyond image's size";
    case E_GIF_ERR_NOT_ENOUGH_MEM:
      return "Failed to allocate required memory";
    default:
      return nullptr;
  }
}
