/*
 * Writes a surface as a snapshot and decodes it again to check format, palette and each pixel,
 * then checks the messages for paths that fail. An empty string from the writer means success;
 * otherwise it is the system's reason.
 */
#include "platform/files/snapshot.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>

#include "support/png_file.h"
#include "support/test_folder.h"

namespace {

using testing_support::ReadIndexedPng;

TEST(Snapshot, IsA320By200IndexedPngWhosePixelsAreTheColourIndices) {
  platform::Surface surface;
  // Each row starts one colour back from the last: 0, then 3, then 2. Swapped axes or a shifted
  // row would therefore show.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) surface.Row(y)[x] = platform::ColorIndex((x + 3 * y) % 4);
  const std::string path = testing_support::TestFolder() + "snapshot.png";
  ASSERT_EQ(platform::WriteSnapshot(surface, path), "");
  const auto image = ReadIndexedPng(path);
  EXPECT_EQ(image.width, 320);
  EXPECT_EQ(image.height, 200);
  EXPECT_EQ(image.bit_depth, 8);
  EXPECT_EQ(image.color_type, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(image.palette, (std::vector<std::uint32_t>{0x000000, 0x55FFFF, 0xFF55FF, 0xFFFFFF}));
  ASSERT_EQ(image.indices.size(), 320u * 200u);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(image.indices[y * 320 + x], (x + 3 * y) % 4);
  std::remove(path.c_str());
}

TEST(Snapshot, AnUnwritablePathSaysWhy) {
  platform::Surface surface;
  EXPECT_EQ(platform::WriteSnapshot(surface, "/nonexistent-dir/x.png"),
            "No such file or directory");
  // Unlike the missing folder, this device opens and then refuses the data, so the error arises
  // while writing.
  EXPECT_EQ(platform::WriteSnapshot(surface, "/dev/full"), "No space left on device");
}

}  // namespace
