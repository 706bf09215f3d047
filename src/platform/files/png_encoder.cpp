/*
 * Builds a whole PNG in memory as one string: the signature, then the header, palette, image data
 * and end chunks, in the order the format needs. Each goes through PutChunk, which frames it with
 * a length and a CRC. The pixels are gathered and deflated in one piece, so the raw image and its
 * compressed form are in memory together.
 */
#include "platform/files/png_encoder.h"

#include <array>
#include <cstdint>

#include "platform/files/deflate.h"
#include "platform/files/snapshot.h"

namespace platform {
namespace {

std::array<std::uint32_t, 256> CrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    // Eight shifts work one byte value through the bit-reversed polynomial, so that Crc32 needs a
    // single table step for each byte.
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

void PutBigEndian(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
}

void PutChunk(std::string& out, const char* type, const std::string& data) {
  PutBigEndian(out, static_cast<std::uint32_t>(data.size()));
  // The CRC covers the type and the data but not the length, so its start is noted once the length
  // is out.
  const std::size_t crc_from = out.size();
  out.append(type, 4);
  out.append(data);
  PutBigEndian(out, Crc32(out, crc_from));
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
  // A row takes one byte more than its width: 320 x 200 makes 200 x 321 = 64200 bytes.
  raw.reserve(static_cast<std::size_t>(surface.height) *
              (static_cast<std::size_t>(surface.width) + 1));
  for (int y = 0; y < surface.height; ++y) {
    raw.push_back(0);
    const auto* row = reinterpret_cast<const char*>(surface.Row(y));
    raw.append(row, surface.width);
  }
  PutChunk(png, "IDAT", Deflated(raw));
  PutChunk(png, "IEND", "");
  return png;
}

}  // namespace platform
