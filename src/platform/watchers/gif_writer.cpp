// The GIF through our own encoder. Its LZW finds a string's code in a table
// indexed by code and next pixel rather than giflib's hash, whose probing
// was half the time of a recording at scale 4; the codes it chooses are
// giflib's, so the bytes are too.
#include "platform/watchers/gif_writer.h"

#include <algorithm>
#include <cstdint>

namespace platform {
namespace {

constexpr int kLargestCode = 4095;
constexpr std::size_t kBlockSize = 255;
constexpr unsigned char kGraphicsExtension = 0xf9;
constexpr unsigned char kApplicationExtension = 0xff;
constexpr int kDisposeDoNot = 1;

// The fewest bits, at least 1, that number count values: 5 and 8 both give 3.
int Bits(int count) {
  int bits = 1;
  while ((1 << bits) < count) ++bits;
  return bits;
}

// Low byte first, as GIF stores its 16-bit fields; bits above the sixteenth are dropped.
void PutWord(std::vector<unsigned char>& bytes, int word) {
  bytes.push_back(static_cast<unsigned char>(word & 0xff));
  bytes.push_back(static_cast<unsigned char>((word >> 8) & 0xff));
}

// The codes, least significant bit first.
class CodeStream {
 public:
  explicit CodeStream(std::vector<unsigned char>& bytes) : bytes_(bytes) {}

  // Fewer than 8 bits are left over between calls, so a code of up to 12 bits always fits in the
  // 64. Code 8 in 4 bits, then 1 in 4 bits, gives the byte 0x18.
  void Put(int code, int bits) {
    pending_ |= static_cast<std::uint64_t>(code) << pending_bits_;
    pending_bits_ += bits;
    while (pending_bits_ >= 8) {
      bytes_.push_back(static_cast<unsigned char>(pending_ & 0xff));
      pending_ >>= 8;
      pending_bits_ -= 8;
    }
  }

  // Pads the last partial byte with zero bits. Needed once after the final code, or its high bits
  // would be lost.
  void Flush() {
    if (pending_bits_ > 0) bytes_.push_back(static_cast<unsigned char>(pending_ & 0xff));
    pending_ = 0;
    pending_bits_ = 0;
  }

 private:
  std::vector<unsigned char>& bytes_;
  std::uint64_t pending_ = 0;
  int pending_bits_ = 0;
};

}  // namespace

// GIF allows no code size under 2, even for two colours; 8 colours give 3.
int GifCodeSize(int colour_count) {
  return std::max(2, Bits(colour_count));
}

// LZW over the rows named in picture.rows, each pixel repeated scale times; a row listed twice is
// encoded twice. Every pixel must be below 1 << code_size, as it is both a code of its own and the
// low bits of a table key.
void EncodeImageData(const ScaledPixels& picture, int code_size, std::vector<unsigned char>& data) {
  std::vector<unsigned char> codes;
  CodeStream out(codes);
  const int clear_code = 1 << code_size, end_code = clear_code + 1;
  // At code size 3, clear is 8, end is 9, the first string gets 10, and codes start 4 bits wide,
  // up to 15.
  int next_code = end_code + 1, code_bits = code_size + 1, code_limit = 1 << code_bits;
  // [code << code_size | pixel]: the code of that string, or -1.
  std::vector<std::int16_t> strings(std::size_t{kLargestCode + 1} << code_size, -1);
  // The width grows after the code is written, not before, because a decoder adds its strings one
  // code behind. When next_code is 16, the code going out still takes 4 bits and the one after it
  // takes 5.
  const auto put = [&](int code) {
    out.Put(code, code_bits);
    if (next_code >= code_limit) code_limit = 1 << ++code_bits;
  };
  int current = -1;  // the code of the string read so far, -1 before the first pixel
  const auto add = [&](int pixel) {
    if (current < 0) {
      current = pixel;
      return;
    }
    // A known string is only extended, with nothing written. An unknown one writes the code so
    // far, and the pixel that broke the match starts the next string.
    const std::size_t key = static_cast<std::size_t>(current) << code_size | pixel;
    const int known = strings[key];
    if (known >= 0) {
      current = known;
      return;
    }
    put(current);
    current = pixel;
    // Starting over here keeps codes within the 12 bits GIF allows. The clear code goes out at the
    // old width, and only then are the width and table reset, as the decoder does on reading it.
    if (next_code >= kLargestCode) {
      put(clear_code);
      next_code = end_code + 1;
      code_bits = code_size + 1;
      code_limit = 1 << code_bits;
      std::fill(strings.begin(), strings.end(), std::int16_t{-1});
    } else {
      strings[key] = static_cast<std::int16_t>(next_code++);
    }
  };
  put(clear_code);
  const auto width = static_cast<std::size_t>(picture.width);
  for (const int row : picture.rows) {
    const unsigned char* pixel = picture.pixels.data() + static_cast<std::size_t>(row) * width;
    for (std::size_t x = 0; x < width; ++x) {
      for (int i = 0; i < picture.scale; ++i) add(pixel[x]);
    }
  }
  // The last string is still unwritten here; a picture with no pixels has none.
  if (current >= 0) put(current);
  put(end_code);
  out.Flush();
  // The codes in sub-blocks, each after its length.
  data.clear();
  // The 3 are the code size, the closing zero and the length of a partial block: 600 bytes of
  // codes go as 255, 255 and 90, 605 in all.
  data.reserve(codes.size() + codes.size() / kBlockSize + 3);
  data.push_back(static_cast<unsigned char>(code_size));
  for (std::size_t at = 0; at < codes.size(); at += kBlockSize) {
    const std::size_t size = std::min(kBlockSize, codes.size() - at);
    data.push_back(static_cast<unsigned char>(size));
    data.insert(data.end(), codes.begin() + static_cast<std::ptrdiff_t>(at),
                codes.begin() + static_cast<std::ptrdiff_t>(at + size));
  }
  data.push_back(0);
}

// After the first error or Close nothing more is written, so callers can chain calls and look at
// the error at the end.
bool GifWriter::Put(const void* data, std::size_t size) {
  if (!open_ || !error_.empty()) return false;
  file_.Write(data, size);
  return file_.ok() || Fail("Failed to write to given file");
}

// Keeps the first reason, and returns false so that callers can return it directly.
bool GifWriter::Fail(const char* why) {
  if (error_.empty()) error_ = why;
  return false;
}

bool GifWriter::Begin(int width, int height, const Rgb* colours, int colour_count) {
  const int bits = Bits(colour_count);
  // The header stores the table's size only as a power of two, so a count such as 5 is refused
  // before anything is written.
  if (colour_count != 1 << bits) return Fail("cannot encode");
  constexpr int kBitsPerPrimary = 8;
  std::vector<unsigned char> bytes = {'G', 'I', 'F', '8', '9', 'a'};
  PutWord(bytes, width);
  PutWord(bytes, height);
  // Table present, 8 bits per primary, and the table size as bits - 1: 8 colours give 0xf2.
  bytes.push_back(static_cast<unsigned char>(0x80 | ((kBitsPerPrimary - 1) << 4) | (bits - 1)));
  bytes.push_back(0);  // background
  bytes.push_back(0);  // aspect
  for (int i = 0; i < colour_count; ++i)
    bytes.insert(bytes.end(), {colours[i].red, colours[i].green, colours[i].blue});
  static constexpr unsigned char kApplication[] = {'N', 'E', 'T', 'S', 'C', 'A',
                                                   'P', 'E', '2', '.', '0'};
  bytes.insert(bytes.end(), {'!', kApplicationExtension, sizeof kApplication});
  bytes.insert(bytes.end(), std::begin(kApplication), std::end(kApplication));
  bytes.insert(bytes.end(), {3, 1, 0, 0, 0});  // sub-block 1, count 0: forever
  return Put(bytes.data(), bytes.size());
}

// image.data must already be in the form EncodeImageData leaves, code size first and zero block
// last, as it is copied out unchanged. A negative transparent clears the flag bit, so the index
// byte written for it is ignored.
bool GifWriter::PutImage(const GifImage& image) {
  std::vector<unsigned char> bytes = {
      '!',
      kGraphicsExtension,
      4,
      static_cast<unsigned char>((image.transparent >= 0 ? 0x01 : 0) | (kDisposeDoNot << 2)),
      static_cast<unsigned char>(image.delay & 0xff),
      static_cast<unsigned char>((image.delay >> 8) & 0xff),
      static_cast<unsigned char>(image.transparent),
      0,
      ','};
  PutWord(bytes, image.left);
  PutWord(bytes, image.top);
  PutWord(bytes, image.width);
  PutWord(bytes, image.height);
  bytes.push_back(0);  // no colour table of its own: the screen's is used
  return Put(bytes.data(), bytes.size()) && Put(image.data.data(), image.data.size());
}

// The trailer is tried once, even if it fails; a later call only reports whether an error was
// recorded.
bool GifWriter::Close() {
  if (!open_) return error_.empty();
  const bool ok = Put(";", 1);
  open_ = false;
  return ok;
}

}  // namespace platform
