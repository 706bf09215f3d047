// Our deflate, read back by zlib: every kind of input comes back whole.
#include "platform/files/deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>

namespace {

std::string Inflated(const std::string& stream, std::size_t size) {
  std::string out(size + 1, '\0');
  uLongf length = out.size();
  const int status = uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                                reinterpret_cast<const Bytef*>(stream.data()), stream.size());
  EXPECT_EQ(status, Z_OK);
  out.resize(length);
  return out;
}

std::string Noise(std::size_t size, int kinds) {
  std::mt19937 generator(7);
  std::string text(size, '\0');
  for (char& c : text) c = static_cast<char>(generator() % kinds);
  return text;
}

// A field as the snapshot stores it: rows of a filter byte and 320 colour
// indices, mostly ground, scattered loads and a heap.
std::string FieldRows() {
  std::string rows;
  std::mt19937 generator(3);
  for (int y = 0; y < 200; ++y) {
    rows.push_back(0);
    for (int x = 0; x < 320; ++x) {
      const bool heap = (x - 100) * (x - 100) + (y - 80) * (y - 80) < 60;
      rows.push_back(static_cast<char>(heap || generator() % 200 == 0 ? 1 : 0));
    }
  }
  return rows;
}

TEST(Deflate, ZlibReadsBackEveryKindOfInput) {
  const struct {
    const char* name;
    std::string raw;
  } cases[] = {
      {"nothing", ""},
      {"one byte", "x"},
      {"one byte many times", std::string(100'000, '\0')},
      {"text", "the carriers gather the loads, the loads gather into heaps, the heaps grow"},
      {"two kinds of byte", Noise(70'000, 2)},
      {"every byte, at random", Noise(70'000, 256)},
      {"a field", FieldRows()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stream = platform::Deflated(c.raw);
    EXPECT_EQ(Inflated(stream, c.raw.size()), c.raw);
  }
}

// As small as zlib's default level makes a field, or nearly.
TEST(Deflate, AFieldComesOutAboutAsSmallAsZlibMakesIt) {
  const std::string rows = FieldRows();
  uLongf size = compressBound(rows.size());
  std::string zlib(size, '\0');
  ASSERT_EQ(
      compress2(reinterpret_cast<Bytef*>(zlib.data()), &size,
                reinterpret_cast<const Bytef*>(rows.data()), rows.size(), Z_DEFAULT_COMPRESSION),
      Z_OK);
  const std::size_t ours = platform::Deflated(rows).size();
  EXPECT_LE(ours, size * 11 / 10) << "ours " << ours << " bytes, zlib's " << size;
}

}  // namespace
