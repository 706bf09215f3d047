#include "platform/files/png_encoder.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/files/snapshot.h"

namespace platform {
namespace {

std::array<std::uint32_t, 256> CrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

std::uint32_t Crc32(const std::string& bytes, std::size_t from) {
  static const std::array<std::uint32_t, 256> table = CrcTable();
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = from; i < bytes.size(); ++i)
    c = table[(c ^ static_cast<unsigned char>(bytes[i])) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::uint32_t Adler32(const std::string& bytes) {
  constexpr std::uint32_t kModulus = 65521;
  std::uint32_t a = 1, b = 0;
  for (const char byte : bytes) {
    a = (a + static_cast<unsigned char>(byte)) % kModulus;
    b = (b + a) % kModulus;
  }
  return b << 16 | a;
}

void PutBigEndian(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
}

void PutChunk(std::string& out, const char* type, const std::string& data) {
  PutBigEndian(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t crc_from = out.size();
  out.append(type, 4);
  out.append(data);
  PutBigEndian(out, Crc32(out, crc_from));
}

// A zlib stream of stored blocks, each at most 65535 bytes.
std::string StoredZlib(const std::string& raw) {
  constexpr std::size_t kMaxBlock = 65535;
  std::string out = "\x78\x01";
  std::size_t at = 0;
  do {
    const std::size_t length = std::min(kMaxBlock, raw.size() - at);
    const bool last = at + length == raw.size();
    out.push_back(last ? 1 : 0);
    const auto len = static_cast<std::uint16_t>(length);
    const auto nlen = static_cast<std::uint16_t>(~len);
    for (const std::uint16_t half : {len, nlen}) {
      out.push_back(static_cast<char>(half & 0xFF));
      out.push_back(static_cast<char>(half >> 8));
    }
    out.append(raw, at, length);
    at += length;
  } while (at < raw.size());
  PutBigEndian(out, Adler32(raw));
  return out;
}

}  // namespace

std::string EncodeSurfacePng(const Surface& surface) {
  std::string png = "\x89PNG\r\n\x1a\n";

  std::string header;
  PutBigEndian(header, surface.width);
  PutBigEndian(header, surface.height);
  header += {8, 3, 0, 0, 0};  // bit depth, indexed colour, deflate, no filter choice, no interlace
  PutChunk(png, "IHDR", header);

  std::string palette;
  for (const Rgb& color : kPalette)
    palette += {static_cast<char>(color.red), static_cast<char>(color.green),
                static_cast<char>(color.blue)};
  PutChunk(png, "PLTE", palette);

  // Each row is its filter type (0, none) and then its colour indices.
  std::string raw;
  raw.reserve(static_cast<std::size_t>(surface.height) *
              (static_cast<std::size_t>(surface.width) + 1));
  for (int y = 0; y < surface.height; ++y) {
    raw.push_back(0);
    const auto* row = reinterpret_cast<const char*>(surface.Row(y));
    raw.append(row, surface.width);
  }
  PutChunk(png, "IDAT", StoredZlib(raw));
  PutChunk(png, "IEND", "");
  return png;
}

}  // namespace platform
