/*
 * Puts one patterned surface through two writers, the in-memory encoder and the snapshot writer,
 * then decodes both files with the same reader. The snapshot serves as the reference: equal
 * palettes and indices mean the two outputs show the same picture, though their bytes may differ.
 */
#include "platform/files/png_encoder.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <fstream>

#include "platform/files/snapshot.h"
#include "support/png_file.h"
#include "support/test_folder.h"

namespace {

// The encoder's picture, read back by libpng: the one the snapshot writes.
TEST(PngEncoder, LibpngReadsBackTheSnapshotsPicture) {
  platform::Surface surface;
  // Both coordinates matter: row 0 runs 0, 3, 2, 1 and row 1 runs 1, 0, 3, 2, so a shifted row
  // shows.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) surface.Row(y)[x] = platform::ColorIndex((x * 7 + y * y) % 4);
  const std::string encoded_path = testing_support::TestFolder() + "encoded.png";
  const std::string snapshot_path = testing_support::TestFolder() + "snapshot.png";
  std::ofstream(encoded_path, std::ios::binary) << platform::EncodeSurfacePng(surface);
  ASSERT_EQ(platform::WriteSnapshot(surface, snapshot_path), "");

  const auto encoded = testing_support::ReadIndexedPng(encoded_path);
  const auto snapshot = testing_support::ReadIndexedPng(snapshot_path);
  ASSERT_EQ(encoded.width, 320);
  EXPECT_EQ(encoded.height, 200);
  EXPECT_EQ(encoded.bit_depth, 8);
  EXPECT_EQ(encoded.color_type, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(encoded.palette, snapshot.palette);
  EXPECT_EQ(encoded.indices, snapshot.indices);
  std::remove(encoded_path.c_str());
  std::remove(snapshot_path.c_str());
}

}  // namespace
