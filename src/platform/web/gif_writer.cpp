// The GIF without giflib, for the web build, byte for byte what giflib
// writes for the same calls (the page tests compare a page's recording with
// the native one). The LZW stream follows giflib's choices: a clear code
// first, codes one bit wider once the next free code no longer fits, a clear
// (instead of a new code) when the next free code reaches 4095, and the data
// cut into sub-blocks of 255 bytes.
#include "platform/watchers/gif_writer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform {
namespace {

// The encoder's state.
struct Encoder {
  AtomicFile* file = nullptr;
  bool open = false;
  int screen_bits = 8;  // bits per pixel of the screen's colour table
  int table_bits = 8;   // of the image's: the screen's, 2 at least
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

// giflib's numbers for the errors this encoder can meet.
constexpr int kWriteFailed = 2;
constexpr int kDataTooBig = 6;

constexpr int kLargestCode = 4095;
constexpr int kBlockSize = 255;
constexpr int kGraphicsExtension = 0xf9;
constexpr int kApplicationExtension = 0xff;
constexpr int kDisposeDoNot = 1;

int Bits(int count) {
  int bits = 1;
  while ((1 << bits) < count) ++bits;
  return bits;
}

bool Put(Encoder& stream, const void* data, int size) {
  if (size == 0) return true;
  stream.file->Write(data, static_cast<std::size_t>(size));
  return stream.file->ok();
}

bool PutByte(Encoder& stream, int byte) {
  const auto value = static_cast<unsigned char>(byte);
  return Put(stream, &value, 1);
}

bool PutWord(Encoder& stream, int word) {
  const unsigned char bytes[2] = {static_cast<unsigned char>(word & 0xff),
                                  static_cast<unsigned char>((word >> 8) & 0xff)};
  return Put(stream, bytes, 2);
}

bool PutBlockByte(Encoder& stream, int byte) {
  if (stream.block.size() == kBlockSize) {
    if (!PutByte(stream, kBlockSize) || !Put(stream, stream.block.data(), kBlockSize)) return false;
    stream.block.clear();
  }
  stream.block.push_back(static_cast<char>(byte));
  return true;
}

bool PutCode(Encoder& stream, int code) {
  stream.bits |= static_cast<std::uint32_t>(code) << stream.bit_count;
  stream.bit_count += stream.code_bits;
  bool ok = true;
  while (stream.bit_count >= 8) {
    ok = PutBlockByte(stream, static_cast<int>(stream.bits & 0xff)) && ok;
    stream.bits >>= 8;
    stream.bit_count -= 8;
  }
  if (stream.next_code >= stream.code_limit) stream.code_limit = 1 << ++stream.code_bits;
  return ok;
}

// The last bits, the last sub-block, and the empty one that ends the data.
bool FinishData(Encoder& stream) {
  bool ok = true;
  while (stream.bit_count > 0) {
    ok = PutBlockByte(stream, static_cast<int>(stream.bits & 0xff)) && ok;
    stream.bits >>= 8;
    stream.bit_count -= 8;
  }
  stream.bit_count = 0;
  if (!stream.block.empty()) {
    ok = PutByte(stream, static_cast<int>(stream.block.size())) &&
         Put(stream, stream.block.data(), static_cast<int>(stream.block.size())) && ok;
    stream.block.clear();
  }
  return PutByte(stream, 0) && ok;
}

void ForgetStrings(Encoder& stream) {
  stream.strings.assign(std::size_t{kLargestCode + 1} << stream.table_bits, -1);
}

}  // namespace

struct GifWriter::Stream : Encoder {};

GifWriter::GifWriter(AtomicFile& file) : stream_(std::make_unique<Stream>()) {
  stream_->file = &file;
  stream_->open = true;
}

GifWriter::~GifWriter() {
  Close();
}

bool GifWriter::Fail(int code) {
  if (error_.empty()) {
    error_ = code == kWriteFailed  ? "Failed to write to given file"
             : code == kDataTooBig ? "Write beyond image's size"
                                   : "cannot encode";
  }
  return false;
}

bool GifWriter::Begin(int width, int height, const Rgb* colours, int colour_count) {
  Stream& stream = *stream_;
  if (!stream.open || !error_.empty()) return false;
  const int bits = Bits(colour_count);
  if (colour_count != 1 << bits) return Fail(0);
  stream.screen_bits = bits;
  constexpr int kBitsPerPrimary = 8;
  const int packed = 0x80 | ((kBitsPerPrimary - 1) << 4) | (bits - 1);
  bool ok = Put(stream, "GIF89a", 6) && PutWord(stream, width) && PutWord(stream, height) &&
            PutByte(stream, packed) && PutByte(stream, 0) && PutByte(stream, 0);
  for (int i = 0; ok && i < colour_count; ++i) {
    const unsigned char rgb[3] = {colours[i].red, colours[i].green, colours[i].blue};
    ok = Put(stream, rgb, 3);
  }
  static constexpr unsigned char kApplication[] = {'N', 'E', 'T', 'S', 'C', 'A',
                                                   'P', 'E', '2', '.', '0'};
  static constexpr unsigned char kLoopForever[] = {1, 0, 0};  // sub-block 1, count 0
  ok = ok && PutByte(stream, '!') && PutByte(stream, kApplicationExtension) &&
       PutByte(stream, sizeof kApplication) && Put(stream, kApplication, sizeof kApplication) &&
       PutByte(stream, sizeof kLoopForever) && Put(stream, kLoopForever, sizeof kLoopForever) &&
       PutByte(stream, 0);
  return ok || Fail(kWriteFailed);
}

bool GifWriter::BeginImage(int left, int top, int width, int height, int delay, int transparent) {
  Stream& stream = *stream_;
  if (!stream.open || !error_.empty()) return false;
  const unsigned char control[4] = {
      static_cast<unsigned char>((transparent >= 0 ? 0x01 : 0) | (kDisposeDoNot << 2)),
      static_cast<unsigned char>(delay & 0xff), static_cast<unsigned char>((delay >> 8) & 0xff),
      static_cast<unsigned char>(transparent)};
  // The image has no colour table of its own: the screen's is used.
  const int code_size = stream.screen_bits < 2 ? 2 : stream.screen_bits;
  stream.table_bits = code_size;
  bool ok = PutByte(stream, '!') && PutByte(stream, kGraphicsExtension) &&
            PutByte(stream, sizeof control) && Put(stream, control, sizeof control) &&
            PutByte(stream, 0) && PutByte(stream, ',') && PutWord(stream, left) &&
            PutWord(stream, top) && PutWord(stream, width) && PutWord(stream, height) &&
            PutByte(stream, 0) && PutByte(stream, code_size);
  stream.pixels_left = static_cast<long>(width) * height;
  stream.clear_code = 1 << code_size;
  stream.end_code = stream.clear_code + 1;
  stream.next_code = stream.end_code + 1;
  stream.code_bits = code_size + 1;
  stream.code_limit = 1 << stream.code_bits;
  stream.current = -1;
  stream.bits = 0;
  stream.bit_count = 0;
  stream.block.clear();
  ForgetStrings(stream);
  ok = ok && PutCode(stream, stream.clear_code);
  return ok || Fail(kWriteFailed);
}

bool GifWriter::PutLine(unsigned char* line, int count) {
  Stream& stream = *stream_;
  if (!stream.open || !error_.empty()) return false;
  if (count == 0 || stream.pixels_left < count) return Fail(kDataTooBig);
  stream.pixels_left -= count;
  const int mask = (1 << stream.table_bits) - 1;
  bool ok = true;
  for (int i = 0; i < count; ++i) {
    line[i] = static_cast<unsigned char>(line[i] & mask);
    const int pixel = line[i];
    if (stream.current < 0) {
      stream.current = pixel;
      continue;
    }
    const std::size_t key = static_cast<std::size_t>(stream.current) << stream.table_bits | pixel;
    if (stream.strings[key] >= 0) {
      stream.current = stream.strings[key];
      continue;
    }
    ok = PutCode(stream, stream.current) && ok;
    stream.current = pixel;
    if (stream.next_code >= kLargestCode) {
      ok = PutCode(stream, stream.clear_code) && ok;
      stream.next_code = stream.end_code + 1;
      stream.code_bits = stream.table_bits + 1;
      stream.code_limit = 1 << stream.code_bits;
      ForgetStrings(stream);
    } else {
      stream.strings[key] = static_cast<std::int16_t>(stream.next_code++);
    }
  }
  if (stream.pixels_left == 0) {
    ok = PutCode(stream, stream.current) && PutCode(stream, stream.end_code) &&
         FinishData(stream) && ok;
  }
  return ok || Fail(kWriteFailed);
}

bool GifWriter::Close() {
  Stream& stream = *stream_;
  if (!std::exchange(stream.open, false)) return error_.empty();
  if (!PutByte(stream, ';')) return Fail(kWriteFailed);
  return error_.empty();
}

}  // namespace platform
