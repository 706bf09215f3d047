// Reading indexed PNGs back, and a diff picture for when two differ.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct IndexedImage {
  int width = 0;
  int height = 0;
  int bit_depth = 0;
  int color_type = -1;
  std::vector<std::uint32_t> palette;  // 0xRRGGBB
  std::vector<std::uint8_t> indices;   // row by row
};

// Empty width when the file is missing or not a PNG.
IndexedImage ReadIndexedPng(const std::string& path);

// Writes black where a and b agree and red where they differ; returns how many differ.
int WriteDiffPng(const IndexedImage& a, const IndexedImage& b, const std::string& path);

}  // namespace testing_support
