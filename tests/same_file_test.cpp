/*
 * Checks when two output names count as one file, using real links and folders in a temporary
 * directory. The names are joined to that directory as they stand, so dots and links are left for
 * the function to resolve. Many of the names do not exist yet, as is usual for an output.
 */
#include "main/same_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/test_folder.h"

namespace {

// A folder of its own holding a file, links to it, a dangling link and a
// folder reached also through a link.
class SameFile : public testing::Test {
 protected:
  void SetUp() override {
    std::string name = testing_support::TestFolder() + "colony-same-file-XXXXXX";
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    folder_ = name;
    std::ofstream(folder_ / "file") << "x";
    std::ofstream(folder_ / "other") << "y";
    // A relative target is looked up from the link's own folder, so these links work wherever the
    // tests are run from. The hard link needs the full path, as it is made from the file itself.
    std::filesystem::create_symlink("file", folder_ / "link");
    std::filesystem::create_hard_link(folder_ / "file", folder_ / "hard");
    std::filesystem::create_symlink("missing", folder_ / "dangling");
    // Two steps lead to a file that is not there: chain to dangling to missing.
    std::filesystem::create_symlink("dangling", folder_ / "chain");
    std::filesystem::create_directory(folder_ / "sub");
    std::filesystem::create_symlink("sub", folder_ / "sublink");
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string In(const char* name) const { return (folder_ / name).string(); }

  std::filesystem::path folder_;
};

TEST_F(SameFile, NamesThatReachOneFile) {
  // For a file still to be made, the folder decides: sublink leads to sub, so new is the same file
  // through either.
  const struct {
    const char* first;
    const char* second;
  } cases[] = {
      {"file", "file"},      {"file", "./file"}, {"file", "sub/../file"},
      {"link", "file"},      {"hard", "file"},   {"dangling", "missing"},
      {"chain", "missing"},  {"new", "./new"},   {"sublink/new", "sub/new"},
      {"sub/../new", "new"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " and " + c.second);
    EXPECT_TRUE(NameTheSameFile(In(c.first), In(c.second)));
  }
}

TEST_F(SameFile, NamesOfDifferentFiles) {
  const struct {
    const char* first;
    const char* second;
  } cases[] = {
      {"file", "other"},    {"new", "newer"},   {"file", "missing"},
      {"link", "dangling"}, {"sub/new", "new"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " and " + c.second);
    EXPECT_FALSE(NameTheSameFile(In(c.first), In(c.second)));
  }
}

TEST(SameFileOfDevices, ADeviceTakesTwoOutputs) {
  // Even equal names give false here: a device keeps no contents that a second output could
  // overwrite.
  EXPECT_FALSE(NameTheSameFile("/dev/null", "/dev/null"));
}

}  // namespace
