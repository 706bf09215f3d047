/*
 * Compares a result with its golden file, or overwrites that file when recording. Both public
 * functions go through RecordOrCompare and differ in the two callbacks they hand it: one decides
 * equality, the other adds detail to the failure. The callbacks run before RecordOrCompare
 * returns, so they can capture the caller's locals by reference.
 */
#include "golden.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "png_file.h"
#include "process.h"
#include "test_folder.h"

namespace testing_support {
namespace {

bool Recording() {
  // Just the exact value "1" records; unset, empty or "0" compares.
  const char* record = std::getenv("COLONY_RECORD_GOLDEN");
  return record != nullptr && std::string(record) == "1";
}

std::string BaseName(const std::string& path) {
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is returned.
  return path.substr(path.rfind('/') + 1);
}

std::string RecordAgainHint() {
  // There is a current test only while one is running, so this must be reached from within a test.
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  return "after a deliberate change, record it again with COLONY_RECORD_GOLDEN=1 ctest "
         "--test-dir build -R '" +
         std::string(test->test_suite_name()) + "." + test->name() + "'";
}

// same says whether actual matches the golden file's bytes; on a mismatch
// explain writes what helps to see the difference and says where.
void RecordOrCompare(const std::string& golden_path, const std::string& actual,
                     const std::function<bool(const std::string& expected)>& same,
                     const std::function<std::string()>& explain) {
  // Recording returns before either callback is used, so the golden file need not exist yet.
  if (Recording()) {
    std::ofstream(golden_path, std::ios::binary) << actual;
    return;
  }
  std::ifstream in(golden_path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "missing " << golden_path << "; " << RecordAgainHint();
    return;
  }
  const std::string expected{std::istreambuf_iterator<char>(in), {}};
  if (same(expected)) return;
  KeepTestFolder();
  const std::string actual_path = TestFolder() + "actual-" + BaseName(golden_path);
  std::ofstream(actual_path, std::ios::binary) << actual;
  // A picture's diff file is written by explain() while this message is being put together.
  ADD_FAILURE() << "the result differs from " << golden_path << "; it is in " << actual_path
                << explain() << "; " << RecordAgainHint();
}

}  // namespace

void ExpectMatchesGolden(const std::string& golden_path, const std::string& actual) {
  RecordOrCompare(
      golden_path, actual, [&](const std::string& expected) { return expected == actual; },
      [] { return std::string(); });
}

void ExpectPictureMatchesGolden(const std::string& golden_path, const std::string& actual_png) {
  const std::string actual = ReadFile(actual_png);
  const IndexedImage golden = ReadIndexedPng(golden_path);
  const IndexedImage picture = ReadIndexedPng(actual_png);
  // Checked before recording too, so a result that cannot be decoded never replaces the golden
  // picture. The assertion returns from this function.
  ASSERT_GT(picture.width, 0) << actual_png << " is no PNG";
  RecordOrCompare(
      golden_path, actual,
      [&](const std::string&) {
        // The decoded images are compared and the file bytes ignored, so a different compression
        // of the same picture still matches.
        return golden.width == picture.width && golden.height == picture.height &&
               golden.palette == picture.palette && golden.indices == picture.indices;
      },
      [&] {
        const std::string diff_path = TestFolder() + "diff-" + BaseName(golden_path);
        // The new picture goes first because the first argument sets the size of the diff.
        const int differing = WriteDiffPng(picture, golden, diff_path);
        return ", " + std::to_string(differing) + " pixels differ, red in " + diff_path;
      });
}

}  // namespace testing_support
